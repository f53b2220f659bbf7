#include "tools/check_command.h"

#include <cstdio>

#include "engine/result_meaning.h"
#include "tools/output.h"
#include "tools/store_session.h"

namespace offsweep {

namespace {

constexpr int ExitClean = 0;
constexpr int ExitProblems = 1;
constexpr int ExitUnreadable = 3;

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

int RunCheck(const CommandLine& line) {
  std::string error;
  if (!StartStoreSession(line.Dir, error)) {
    ReportError("check", error);
    return ExitUnreadable;
  }
  VerifyReport report;
  OutputLines out;
  VerifyStore(
      StoreBaseName, [&](const VerifyFinding& finding) { out.Line(FindingLine(report, finding)); },
      report);
  if (!report.Readable) {
    ReportError("check", report.DataName +
                             " cannot be read: " + ResultMeaning(report.UnreadableCode) + " (" +
                             std::to_string(report.UnreadableCode) + ")");
    return ExitUnreadable;
  }
  out.Line(SummaryLine(report));
  if (!out.Finish("check")) return ExitUnreadable;
  return report.Problems > 0 ? ExitProblems : ExitClean;
}

}  // namespace offsweep
