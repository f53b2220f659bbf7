// The summary of a run as one JSON object on one line, for scripts (--summary=json):
//   {"store":"/bbs/STORE","dry_run":false,"walk":"end_of_key","walked":3000,
//    "newly_marked":12,"already_marked":3,"repeats":0,"areas":7,
//    "started":"2027-01-03T03:00:01+01:00","duration_s":0.412,"exit_status":0}
// "walk" is "not_started" (the run ended before the walk; "failure" says why), "end_of_key",
// "area_fell_back" (with "after_record" and "after_name"), "engine_error" (with
// "engine_error" and "meaning"), "interrupted" (with "signal") or "journal_not_written"
// ("failure" says why). With --journal, "journal_entries" counts the journal's new lines.
#pragma once

#include <cstdint>
#include <string>

#include "sweep/walk_end.h"
#include "sweep/walk_tally.h"

namespace offsweep {

struct SummaryFacts {
  std::string StoreDirectory;  // the host path of the store's directory
  bool DryRun = false;
  bool Walked = false;          // false: the run ended before the walk began
  int ExitStatus = 0;           // the exit status the run ends with
  std::string Failure;          // the standard-error line's text, when the run failed
  bool Journal = false;         // --journal was given
  uint32_t JournalEntries = 0;  // the lines the journal received (a dry run: would receive)
  std::string Started;          // when the run started, ISO 8601 with the offset from UTC
  double Seconds = 0;           // how long it took
};

std::string SummaryJsonLine(const WalkTally& tally, const WalkEnd& end, const SummaryFacts& facts);

}  // namespace offsweep
