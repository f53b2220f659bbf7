// The summary of a walk: its counts and how it ended, one item a line,
//   Entries walked:       3000
//   ...
//   Walk ended:           end of key 2
// and for a log, when the run started and how long it took,
//   Started:              2027-01-03T03:00:01+01:00
//   Duration:             0.412 s
// A run with --summary writes both on standard error; a dry run's listing ends in the walk's
// lines alone, so that two dry runs of one store list the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sweep/walk_end.h"
#include "sweep/walk_tally.h"

namespace offsweep {

// When the run started (ISO 8601 with the offset from UTC) and how long it has taken.
struct RunTiming {
  std::string Started;
  double Seconds = 0;
};

std::vector<std::string> SummaryLines(const WalkTally& tally, const WalkEnd& end);
std::vector<std::string> TimingLines(const RunTiming& timing);

// "0.412": seconds to the millisecond, as both summaries give a duration.
std::string DurationText(double seconds);

// "Journal entries:      12": the lines a journal received (after a dry run: would receive).
std::string JournalSummaryLine(uint32_t entries);

}  // namespace offsweep
