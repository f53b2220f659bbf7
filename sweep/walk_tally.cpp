#include "sweep/walk_tally.h"

#include <string>

#include "filelist/text_encoding.h"
#include "platform/screen/text_output.h"
#include "sweep/sweep_state.h"

namespace offsweep {

namespace {

// The line a dry run writes for an entry that a sweep would newly mark:
//   [  7] "NAME.ZIP" "description before" -> "description after"
// the area number as the status line shows it, then the name and both descriptions quoted.
std::string WouldMarkLine(const FileListRecord& before, const FileListRecord& after) {
  return "[" + DecimalRight(AreaNumberOf(before), 3) + "] " + QuotedText(FileNameOf(before)) + " " +
         QuotedText(DescriptionOf(before)) + " -> " + QuotedText(DescriptionOf(after));
}

}  // namespace

void ResetWalkTally() { Sweep.Tally = WalkTally{}; }

void TallyNewlyMarked(const FileListRecord& before, const FileListRecord& after) {
  ++Sweep.Tally.NewlyMarked;
  if (Sweep.DryRun) WriteLine(WouldMarkLine(before, after));
}

}  // namespace offsweep
