#include "sweep/walk_tally.h"

#include "platform/screen/text_output.h"
#include "sweep/dry_run_line.h"
#include "sweep/sweep_state.h"

namespace offsweep {

void ResetWalkTally() { Sweep.Tally = WalkTally{}; }

void TallyNewlyMarked(const FileListRecord& before, const FileListRecord& after) {
  ++Sweep.Tally.NewlyMarked;
  if (Sweep.DryRun) WriteLine(WouldMarkLine(before, after));
}

}  // namespace offsweep
