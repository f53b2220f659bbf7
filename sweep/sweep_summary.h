// The summary of a walk: its counts and how it ended, one item a line,
//   Entries walked:       3000
//   ...
//   Sweep.Walk ended:           end of key 2
// A sweep run with --summary writes it on standard error; a dry run on standard output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sweep/walk_end.h"
#include "sweep/walk_tally.h"

namespace offsweep {

std::vector<std::string> SummaryLines(const WalkTally& tally, const WalkEnd& end);

// "Journal entries:      12": the lines a journal received (after a dry run: would receive).
std::string JournalSummaryLine(uint32_t entries);

}  // namespace offsweep
