#include "tools/check_command.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/result_meaning.h"
#include "filelist/file_area_format.h"
#include "filelist/file_list_format.h"
#include "filelist/offline_mark.h"
#include "filelist/text_encoding.h"
#include "filelist/text_helpers.h"
#include "platform/dos/dos_file_facts.h"
#include "tools/key_walk.h"
#include "tools/output.h"
#include "tools/store_session.h"

namespace offsweep {

namespace {

constexpr int ExitClean = 0;
constexpr int ExitProblems = 1;

// The entries named in the note on marks left on entries that are on line.
constexpr size_t MarkedOnLineShown = 5;

// What the entries of key 2 show: the areas they name, with how many entries name each, and
// the entries that carry the mark while their flag says on line. Empty when the store does not
// open or its walk fails (the findings above say why).
struct KeyTwoFacts {
  std::map<uint16_t, int64_t> Areas;
  int64_t MarkedOnLine = 0;
  std::vector<std::string> FirstMarkedOnLine;  // "NAME" (record N), the first few
};

KeyTwoFacts FactsOfKeyTwo() {
  KeyTwoFacts facts;
  std::string error;
  StoreHandle store = OpenFileListForReading(error);
  if (store == nullptr) return facts;
  const bool walked = WalkKeyEntries(
      store, SweptKey, EntryReadLength,
      [&](int32_t recNo, const KeyText&, const FileListRecord& entry) {
        ++facts.Areas[AreaNumberOf(entry)];
        if (HasAllBits(FlagsOf(entry), OfflineBit) || !CarriesOfflineMark(entry)) return;
        if (++facts.MarkedOnLine <= static_cast<int64_t>(MarkedOnLineShown)) {
          facts.FirstMarkedOnLine.push_back(QuotedText(FileNameOf(entry)) + " (record " +
                                            std::to_string(recNo) + ")");
        }
      },
      error);
  CloseStore(store);
  if (!walked) facts = KeyTwoFacts{};
  return facts;
}

// A file that came back on line keeps the mark until unmark takes it back.
void NoteMarkedOnLine(const KeyTwoFacts& facts, VerifyReport& report, OutputLines& out) {
  if (facts.MarkedOnLine == 0) return;
  std::string line = report.DataName + ": note: " + std::to_string(facts.MarkedOnLine) +
                     (facts.MarkedOnLine == 1 ? " entry carries" : " entries carry") +
                     " the off-line mark while on line (offsweep-store unmark takes it back): ";
  for (size_t i = 0; i < facts.FirstMarkedOnLine.size(); ++i) {
    line += (i == 0 ? "" : ", ") + facts.FirstMarkedOnLine[i];
  }
  if (facts.MarkedOnLine > static_cast<int64_t>(facts.FirstMarkedOnLine.size())) line += ", ...";
  out.Line(line);
  ++report.Notes;
}

// What the sweep needs of ../FILEAREA.DAT: that it is there (else the sweep refuses to start),
// a whole number of records, and a record for every area that the file list uses.
void CheckAreaFile(const KeyTwoFacts& keyTwo, VerifyReport& report, OutputLines& out) {
  const std::string name = "../" + std::string(AreaFileStoredName);
  const HostFileFacts facts = LookAtHostFile(AreaFileName);
  if (!facts.Exists) {
    out.Line(name + ": problem: no such file (the sweep refuses to start without it)");
    ++report.Problems;
    return;
  }
  const auto recordLength = static_cast<int64_t>(FileAreaRecordLength);
  if (facts.Size % recordLength != 0) {
    out.Line(name + ": note: " + std::to_string(facts.Size) + " bytes, not a whole number of " +
             std::to_string(recordLength) + "-byte records (the last " +
             std::to_string(facts.Size % recordLength) + " bytes are no area's)");
    ++report.Notes;
  }
  const int64_t records = facts.Size / recordLength;
  for (const auto& [area, entries] : keyTwo.Areas) {
    if (area >= 1 && area <= records) continue;
    out.Line(name + ": note: area " + std::to_string(area) + " has no record (" +
             std::to_string(records) + " records), but " + std::to_string(entries) +
             (entries == 1 ? " entry names it" : " entries name it"));
    ++report.Notes;
  }
}

// A store file that can be read but not written: check and the dry run read it, a sweep is
// refused it, in the words the sweep uses.
void CheckWritable(VerifyReport& report, OutputLines& out) {
  for (const std::string& name : {report.DataName, report.IndexName}) {
    if (!HostFileRefusal(name, false).empty()) continue;
    const std::string refusal = HostFileRefusal(name, true);
    if (refusal.empty()) continue;
    out.Line(name + ": note: " + refusal + ": a sweep refuses the store (a dry run and " +
             "offsweep-store only read it)");
    ++report.Notes;
  }
}

std::string Counted(int count, const char* word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

const char* SaveFileWord(SaveFileShape shape) {
  switch (shape) {
    case SaveFileShape::None:
      return "none";
    case SaveFileShape::Empty:
      return "empty";
    case SaveFileShape::Closed:
      return "closed";
    case SaveFileShape::Pending:
      return "pending";
    case SaveFileShape::CutShort:
      return "cut short";
    case SaveFileShape::Damaged:
      return "damaged";
  }
  return "none";
}

}  // namespace

std::string FindingLine(const VerifyReport& report, const VerifyFinding& finding) {
  const VerifyPlace& at = finding.Place;
  std::string line = at.File == VerifyFile::Data    ? report.DataName
                     : at.File == VerifyFile::Index ? report.IndexName
                                                    : report.SaveName;
  if (at.Key != 0) line += " key " + std::to_string(at.Key);
  if (at.Page != 0) line += " page " + std::to_string(at.Page);
  if (at.Item != 0) line += " item " + std::to_string(at.Item);
  if (at.Record != 0) line += " record " + std::to_string(at.Record);
  if (at.Block != 0) {
    line += " block " + std::to_string(at.Block) + " offset " + std::to_string(at.Offset);
  }
  line += finding.Level == VerifyLevel::Problem ? ": problem: " : ": note: ";
  line += finding.Text;
  return line;
}

std::string SummaryLine(const VerifyReport& report) {
  return "summary: " + Counted(report.Problems, "problem") + ", " + Counted(report.Notes, "note") +
         "; " + std::to_string(report.AllocatedCount) + " records allocated, " +
         std::to_string(report.FreeCount) + " free; " + Counted(report.KeyCount, "key") +
         "; save file " + SaveFileWord(report.SaveFile);
}

int RunCheck(const StoreCommandLine& line) {
  std::string error;
  const SessionStart start =
      StartStoreSession(line.Dir, LockWaitOf(line.Wait, line.WaitSeconds), error);
  if (start != SessionStart::Started) {
    ReportError("check", error);
    return ExitUnreadable;
  }
  const std::string cannot = "the store could not be opened: ";
  for (std::string_view name : {DataFileName, IndexFileName}) {
    if (const std::string refusal = HostFileSizeRefusal(name); !refusal.empty()) {
      ReportError("check", cannot + std::string(name) + ": " + refusal);
      return ExitUnreadable;
    }
  }
  VerifyReport report;
  OutputLines out;
  VerifyStore(
      StoreBaseName, [&](const VerifyFinding& finding) { out.Line(FindingLine(report, finding)); },
      report);
  if (!report.Readable) {
    std::string why = HostFileRefusal(report.DataName, false);
    if (why.empty()) {
      why =
          ResultMeaning(report.UnreadableCode) + " (" + std::to_string(report.UnreadableCode) + ")";
    }
    ReportError("check", cannot + report.DataName + ": " + why);
    return ExitUnreadable;
  }
  const KeyTwoFacts keyTwo = FactsOfKeyTwo();
  NoteMarkedOnLine(keyTwo, report, out);
  CheckAreaFile(keyTwo, report, out);
  CheckWritable(report, out);
  out.Line(SummaryLine(report));
  // Findings that did not reach their reader are a check that did not finish, as a dry run's
  // listing that could not be written is.
  if (!out.Finish("check")) return ExitProblems;
  // An index file that cannot be read at all (missing, refused, held) keeps the store from
  // opening as surely as a data file that cannot be: the same status and words as the sweep.
  if (const std::string refusal = HostFileRefusal(report.IndexName, false); !refusal.empty()) {
    ReportError("check", cannot + report.IndexName + ": " + refusal);
    return ExitUnreadable;
  }
  return report.Problems > 0 ? ExitProblems : ExitClean;
}

}  // namespace offsweep
