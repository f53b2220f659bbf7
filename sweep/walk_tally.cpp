#include "sweep/walk_tally.h"

#include <algorithm>

#include "platform/runtime.h"
#include "sweep/dry_run_line.h"
#include "sweep/sweep_state.h"

namespace offsweep {

void ResetWalkTally() { Tally = WalkTally{}; }

bool TallyMarked(const FileListRecord& before, const FileListRecord& after) {
  // Marking changes only the description's length byte and characters.
  const auto first = before.begin() + DescriptionOffset;
  const auto last = first + 1 + DescriptionCapacity;
  if (std::equal(first, last, after.begin() + DescriptionOffset)) {
    ++Tally.AlreadyMarked;
    return false;
  }
  ++Tally.NewlyMarked;
  if (DryRun) WriteLine(WouldMarkLine(before, after));
  return true;
}

}  // namespace offsweep
