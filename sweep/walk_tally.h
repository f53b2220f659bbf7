// What the walk met, counted as it goes, for the summary of a sweep and of a dry run.
#pragma once

#include <cstdint>

#include "filelist/file_list_record.h"
#include "sweep/sweep_state.h"

namespace offsweep {

void ResetWalkTally();

// An entry the walk stepped to, of `area`.
inline void TallyWalked(uint16_t area) {
  if (Sweep.Tally.Walked == 0 || area > Sweep.Tally.HighestArea) {
    ++Sweep.Tally.AreasSeen;
    Sweep.Tally.HighestArea = area;
  }
  ++Sweep.Tally.Walked;
}

inline void TallyRepeat() { ++Sweep.Tally.Repeats; }

// An off-line entry that carries the mark already: marking it would change no byte.
inline void TallyAlreadyMarked() { ++Sweep.Tally.AlreadyMarked; }
// An off-line entry as read (`before`) and as newly marked (`after`). In a dry run it is
// listed on the text output, one line: [AREA] "NAME" "before" -> "after".
void TallyNewlyMarked(const FileListRecord& before, const FileListRecord& after);

}  // namespace offsweep
