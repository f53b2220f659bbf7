#include "tools/unmark_command.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <string_view>

#include "engine/result_meaning.h"
#include "filelist/journal_file.h"
#include "filelist/offline_mark.h"
#include "filelist/text_encoding.h"
#include "filelist/text_helpers.h"
#include "tools/key_walk.h"
#include "tools/output.h"
#include "tools/store_session.h"

namespace offsweep {

namespace {

constexpr int ExitDone = 0;
constexpr int ExitFailed = 1;
constexpr size_t KeptCharacters = DescriptionCapacity - OfflineMark.size();
constexpr size_t DescriptionEnd = DescriptionOffset + DescriptionFieldLength;

bool SameDescription(const FileListRecord& a, const FileListRecord& b) {
  return std::equal(a.begin() + DescriptionOffset, a.begin() + DescriptionEnd,
                    b.begin() + DescriptionOffset);
}

// The entry with its description cut to the 48 characters the mark keeps, trailing spaces
// dropped.
FileListRecord Stripped(const FileListRecord& entry) {
  FileListRecord target = entry;
  size_t length = KeptCharacters;
  while (length > 0 && entry[DescriptionOffset + length] == ' ') --length;
  target[DescriptionOffset] = static_cast<uint8_t>(length);
  return target;
}

// The latest line at or before `last` (an index into the journal's records, exclusive) that
// applies to `entry`; journal.Records.size() when none does.
size_t LatestApplying(const JournalLines& journal, const std::vector<size_t>& naming, size_t last,
                      const FileListRecord& entry) {
  for (size_t i = naming.size(); i-- > 0;) {
    if (naming[i] >= last) continue;
    if (LiesBetweenMarkImages(journal.Records[naming[i]], entry)) return naming[i];
  }
  return journal.Records.size();
}

std::string EntryText(int32_t recNo, const FileListRecord& entry) {
  return "record " + std::to_string(recNo) + " area " + std::to_string(AreaNumberOf(entry)) + " " +
         QuotedText(FileNameOf(entry));
}

using DescriptionField = std::array<uint8_t, DescriptionFieldLength>;

DescriptionField DescriptionFieldOf(const FileListRecord& record) {
  DescriptionField field;
  std::copy(record.begin() + DescriptionOffset, record.begin() + DescriptionEnd, field.begin());
  return field;
}

// What the writes and the listing need of an entry planned: a few hundred bytes, not its
// records, so that a store with many entries to take back stays small in memory.
struct PlannedEntry {
  int32_t RecNo = 0;
  std::string Shown;                 // record, area and name, as listed
  DescriptionField Now{}, Target{};  // the description field as read, and as it is to be
  UnmarkAction Action = UnmarkAction::None;
  size_t Line = 0;
  std::string Why;
};

// Writes the description bytes of the target that differ, all but the length byte
// (`lengthOnly` false) or the length byte alone. False when the write failed.
bool WriteChangedBytes(StoreHandle store, const PlannedEntry& p, bool lengthOnly) {
  if (lengthOnly) {
    if (p.Now[0] == p.Target[0]) return true;
    WriteRecordBytes(store, p.RecNo, static_cast<int32_t>(DescriptionOffset), p.Target.data(), 1);
    return Outcome.LastOk;
  }
  size_t first = 1;
  size_t end = DescriptionFieldLength;
  while (first < end && p.Now[first] == p.Target[first]) ++first;
  while (end > first && p.Now[end - 1] == p.Target[end - 1]) --end;
  if (first == end) return true;
  WriteRecordBytes(store, p.RecNo, static_cast<int32_t>(DescriptionOffset + first),
                   p.Target.data() + first, end - first);
  return Outcome.LastOk;
}

// The characters of every entry first, a commit, then the length bytes and a commit: until
// its length byte is written an entry keeps the mark's length, and any mix of these writes a
// power cut leaves is one that the journal's line still applies to, so a second run
// finishes it. False, with the outcome's code, at the first failure.
bool WritePlans(StoreHandle store, const std::vector<PlannedEntry>& planned) {
  const bool writes = std::any_of(planned.begin(), planned.end(), [](const PlannedEntry& p) {
    return p.Action == UnmarkAction::Restore || p.Action == UnmarkAction::Strip;
  });
  if (!writes) return true;
  for (bool lengths : {false, true}) {
    for (const PlannedEntry& p : planned) {
      if (p.Action != UnmarkAction::Restore && p.Action != UnmarkAction::Strip) continue;
      if (!WriteChangedBytes(store, p, lengths)) return false;
    }
    CommitStore(store);
    if (!Outcome.LastOk) return false;
  }
  return true;
}

std::string PlanLine(const PlannedEntry& p, bool dryRun) {
  const std::string& entry = p.Shown;
  switch (p.Action) {
    case UnmarkAction::Restore:
      return entry + (dryRun ? ": would be restored" : ": restored") + " from journal line " +
             std::to_string(p.Line);
    case UnmarkAction::Strip:
      return entry + (dryRun ? ": mark would be stripped (" : ": mark stripped (") + p.Why + ")";
    case UnmarkAction::Leave:
      return entry + ": left marked (" + p.Why + ")";
    case UnmarkAction::None:
      break;
  }
  return entry;
}

}  // namespace

JournalLines ReadJournalLines(const std::string& text) {
  JournalLines journal;
  std::string_view rest = text;
  size_t number = 0;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    ++number;
    if (line.empty() || line == "\r") continue;
    JournalRecord record;
    if (!ReadJournalLine(line, record)) {
      ++journal.NotUnderstood;
      continue;
    }
    journal.Records.push_back(std::move(record));
    journal.LineNumbers.push_back(number);
  }
  return journal;
}

UnmarkPlan PlanUnmark(const JournalLines& journal, int32_t recNo, const FileListRecord& entry,
                      bool strip) {
  UnmarkPlan plan;
  if (HasAllBits(FlagsOf(entry), OfflineBit)) return plan;
  const bool marked = CarriesOfflineMark(entry);
  std::vector<size_t> naming;
  bool recordNamed = false;
  for (size_t i = 0; i < journal.Records.size(); ++i) {
    if (journal.Records[i].RecNo != recNo) continue;
    recordNamed = true;
    if (JournalNamesEntry(journal.Records[i], recNo, entry)) naming.push_back(i);
  }
  const size_t none = journal.Records.size();
  size_t applying = LatestApplying(journal, naming, none, entry);
  if (applying != none) {
    FileListRecord target = EntryBeforeMark(journal.Records[applying], entry);
    // Old bytes that are themselves part of a mark come from an earlier line's entry.
    for (size_t earlier = LatestApplying(journal, naming, applying, target); earlier != none;
         earlier = LatestApplying(journal, naming, applying, target)) {
      applying = earlier;
      target = EntryBeforeMark(journal.Records[applying], target);
    }
    if (SameDescription(target, entry)) return plan;  // restored already
    plan.Action = UnmarkAction::Restore;
    plan.Target = target;
    plan.Line = journal.LineNumbers[applying];
    return plan;
  }
  if (!marked) return plan;
  if (!naming.empty()) {
    plan.Why = "its description changed since the journal's line for it";
  } else if (recordNamed) {
    plan.Why = "the journal's line for the record names another entry";
  } else {
    plan.Why = "no journal line for it";
  }
  plan.Action = strip ? UnmarkAction::Strip : UnmarkAction::Leave;
  if (strip) plan.Target = Stripped(entry);
  return plan;
}

int RunUnmark(const StoreCommandLine& line) {
  const std::string journalPath =
      line.Journal.empty() ? "" : JournalDosName(line.Journal, line.Dir, true);
  std::string error;
  const SessionStart start =
      StartStoreSession(line.Dir, LockWaitOf(line.Wait, line.WaitSeconds), error, !line.DryRun);
  if (start != SessionStart::Started) {
    ReportError("unmark", error);
    return ExitUnreadable;
  }
  JournalLines journal;
  if (!journalPath.empty()) {
    std::string text;
    if (!ReadJournal(journalPath, text, error)) {
      ReportError("unmark", "the journal " + PrintableHostText(line.Journal) +
                                " cannot be read: " + error + "; nothing was changed");
      return ExitUnreadable;
    }
    journal = ReadJournalLines(text);
    if (journal.NotUnderstood > 0) {
      ReportError("unmark", std::to_string(journal.NotUnderstood) + " line(s) of the journal " +
                                PrintableHostText(line.Journal) +
                                " are not a mark's and were passed over");
    }
  }

  StoreHandle store = nullptr;
  if (line.DryRun) {
    store = OpenFileListForReading(error);
  } else {
    // Opened as a sweep opens it: a pending save file is replayed first.
    OpenStore(store, StoreBaseName, false, false, false, false);
    if (!Outcome.LastOk) {
      error = "the store " + std::string(StoreBaseName) +
              " cannot be opened: " + ResultMeaning(Outcome.LastResult) + " (" +
              std::to_string(Outcome.LastResult) + "); offsweep-store check shows more";
      store = nullptr;
    } else if (StoreRecordLength(store) != static_cast<int32_t>(FileListRecordLength)) {
      CloseStoreUnwritten(store);
      error = std::string(DataFileName) + " does not hold file-list records";
      store = nullptr;
    }
  }
  if (store == nullptr) {
    ReportError("unmark", error);
    return ExitUnreadable;
  }

  std::vector<PlannedEntry> planned;
  std::set<int32_t> seen;
  const bool walked = WalkKeyEntries(
      store, SweptKey, EntryReadLength,
      [&](int32_t recNo, const KeyText&, const FileListRecord& entry) {
        if (!seen.insert(recNo).second) return;  // a record reached twice is planned once
        const UnmarkPlan plan = PlanUnmark(journal, recNo, entry, line.Strip);
        if (plan.Action == UnmarkAction::None) return;
        planned.push_back({recNo, EntryText(recNo, entry), DescriptionFieldOf(entry),
                           DescriptionFieldOf(plan.Target), plan.Action, plan.Line, plan.Why});
      },
      error);
  if (!walked) {
    CloseStore(store);
    ReportError("unmark", error + "; nothing was changed");
    return ExitUnreadable;
  }
  if (!line.DryRun && !WritePlans(store, planned)) {
    const uint16_t code = Outcome.LastResult;
    CloseStore(store);
    ReportError("unmark", "the store could not be written: " + ResultMeaning(code) + " (" +
                              std::to_string(code) +
                              "); a second run of unmark finishes what this one began");
    return ExitFailed;
  }
  CloseStore(store);

  OutputLines out;
  size_t restored = 0, stripped = 0, left = 0;
  for (const PlannedEntry& p : planned) {
    out.Line(PlanLine(p, line.DryRun));
    restored += p.Action == UnmarkAction::Restore;
    stripped += p.Action == UnmarkAction::Strip;
    left += p.Action == UnmarkAction::Leave;
  }
  out.Line(std::string(line.DryRun ? "summary (nothing written): " : "summary: ") +
           std::to_string(restored) + (line.DryRun ? " to restore, " : " restored, ") +
           std::to_string(stripped) + (line.DryRun ? " to strip, " : " stripped, ") +
           std::to_string(left) + " left marked");
  return out.Finish("unmark") ? ExitDone : ExitFailed;
}

}  // namespace offsweep
