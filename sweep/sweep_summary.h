// The summary of a walk: its counts and how it ended, one item a line,
//   Entries walked:       3000
//   ...
//   Sweep.Walk ended:           end of key 2
// A sweep run with --summary writes it on standard error; a dry run on standard output.
#pragma once

#include <string>
#include <vector>

#include "sweep/walk_end.h"
#include "sweep/walk_tally.h"

namespace offsweep {

std::vector<std::string> SummaryLines(const WalkTally& tally, const WalkEnd& end);

}  // namespace offsweep
