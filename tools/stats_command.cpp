/*
 * Counts what a store holds and foretells what a sweep would mark, without writing to it. RunStats
 * takes record counts and key shapes from VerifyStore, then walks the swept key and feeds its
 * entries in order to ForecastEntry, which gathers the area counts and follows the sweep's own
 * walk rules. Printing starts after the walk has succeeded, so a broken walk leaves no partial
 * counts on standard output. Area names are an extra: the counts are printed without them if
 * FILEAREA.DAT cannot be read.
 */
#include "tools/stats_command.h"

#include <cstdio>
#include <string>

#include "engine/result_meaning.h"
#include "engine/verifier/verify_store.h"
#include "filelist/file_area_format.h"
#include "filelist/file_list_format.h"
#include "filelist/offline_mark.h"
#include "filelist/text_encoding.h"
#include "filelist/text_helpers.h"
#include "filelist/walk_rules.h"
#include "platform/runtime/runtime.h"
#include "tools/key_walk.h"
#include "tools/output.h"
#include "tools/store_session.h"

namespace offsweep {

namespace {

constexpr int ExitCounted = 0;
constexpr int ExitFailed = 1;
constexpr uint8_t ReadOnlyFileMode = 0;

// An empty whole gives "0.0%" instead of a division by zero; 3 of 8 gives "37.5%".
std::string Percent(int64_t part, int64_t whole) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f%%",
                whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0);
  return text;
}

// The area's name from FILEAREA.DAT (read only), or nothing when it has no record for it.
bool ReadAreaName(TypedFile& areas, uint16_t area, std::string& name) {
  // Area 1 is the record at position 0, so area 0 has no place in the file.
  if (area == 0 || !areas.IsOpen) return false;
  FileAreaRecord record{};
  SeekFile(areas, static_cast<int32_t>(area) - 1);
  ReadFile(areas, record.data());
  // One check answers for both the seek and the read; name is untouched on failure.
  if (IOResult() != 0) return false;
  name = EscapedText(AreaNameOf(record));
  return true;
}

}  // namespace

void ForecastEntry(SweepForecast& forecast, const FileListRecord& entry) {
  // The first entry of an area creates its counts at zero.
  AreaCounts& counts = forecast.Areas[AreaNumberOf(entry)];
  ++counts.Entries;
  if (HasAllBits(FlagsOf(entry), OfflineBit)) ++counts.Offline;
  const bool marked = CarriesOfflineMark(entry);
  if (marked) ++counts.Marked;
  if (marked && !HasAllBits(FlagsOf(entry), OfflineBit)) ++forecast.MarkedOnLine;

  // The end of the sweep's walk stops the forecast but not the area counts above, which go on to
  // the end of the key.
  if (forecast.Walk.KeepWalking) {
    const EntryVerdict verdict = TakeEntry(forecast.Walk, entry);
    if (verdict.MarksOffline && !marked) ++forecast.NewlyMarked;
  }
  // Comes after the verdict, so TakeEntry judges the entry against a memory that has not yet
  // passed it.
  PassEntry(forecast.Walk, entry);
}

int RunStats(const StoreCommandLine& line) {
  int exitCode = ExitFailed;
  StoreHandle store =
      OpenFileListIn(line.Dir, LockWaitOf(line.Wait, line.WaitSeconds), "stats", exitCode);
  if (store == nullptr) return exitCode;
  VerifyReport report;
  int problems = 0;
  // Findings are not printed here; problems are counted for the closing hint, and notes are
  // ignored.
  VerifyStore(
      StoreBaseName,
      [&](const VerifyFinding& finding) {
        if (finding.Level == VerifyLevel::Problem) ++problems;
      },
      report);
  SweepForecast forecast;
  std::string error;
  // Bytes past EntryReadLength arrive as zeros, so ForecastEntry must not come to depend on a
  // field beyond them.
  const bool walked = WalkKeyEntries(
      store, SweptKey, EntryReadLength,
      [&](int32_t, const KeyText&, const FileListRecord& entry) { ForecastEntry(forecast, entry); },
      error);
  CloseStore(store);
  if (!walked) {
    ReportError("stats", error);
    return ExitFailed;
  }

  OutputLines out;
  out.Line("records: " + std::to_string(report.AllocatedCount) + " allocated, " +
           std::to_string(report.FreeCount) + " free, " +
           std::to_string(int64_t{report.AllocatedCount} - report.FreeCount) + " live");
  for (size_t k = 0; k < report.Keys.size(); ++k) {
    const KeyShape& key = report.Keys[k];
    std::string text = "key " + std::to_string(k + 1) + ": ";
    if (!key.Checked) {
      out.Line(text + "not readable");
      continue;
    }
    out.Line(text + "depth " + std::to_string(key.Depth) + ", " + std::to_string(key.Pages) +
             " pages, " + std::to_string(key.Items) + " items, fill " +
             Percent(key.Items, key.ItemRoom));
  }

  TypedFile areas;
  AssignFile(areas, AreaFileName);
  // Has to be set before ResetFile, which opens the file in this mode.
  RunTime.FileMode = ReadOnlyFileMode;
  ResetFile(areas, static_cast<uint16_t>(FileAreaRecordLength));
  // The result is dropped because a missing area file is no failure here; ReadAreaName looks at
  // IsOpen instead.
  IOResult();
  for (const auto& [area, counts] : forecast.Areas) {
    std::string name;
    std::string text = "area " + std::to_string(area) + ": " + std::to_string(counts.Entries) +
                       " entries, " + std::to_string(counts.Offline) + " off line, " +
                       std::to_string(counts.Marked) + " already marked";
    if (ReadAreaName(areas, area, name)) text += ": " + name;
    out.Line(text);
  }
  if (areas.IsOpen) CloseFile(areas);
  IOResult();
  out.Line("marked while on line: " + std::to_string(forecast.MarkedOnLine));
  out.Line("would newly mark: " + std::to_string(forecast.NewlyMarked));
  if (!out.Finish("stats")) return ExitFailed;
  // Problems add a hint on standard error but leave the exit status at 0, since the counting
  // itself succeeded.
  if (problems > 0) {
    ReportError("stats", "the store has " + std::to_string(problems) +
                             " problems; offsweep-store check lists them");
  }
  return ExitCounted;
}

}  // namespace offsweep
