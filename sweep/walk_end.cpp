/*
 * Puts how a walk ended into words for the summary and says whether it got to its end, going by
 * Kind; the other fields count only for the kinds that print them.
 */
#include "sweep/walk_end.h"

#include "filelist/text_encoding.h"
#include "platform/host/host_signals.h"

namespace offsweep {

namespace {

std::string SignalName(int signal) {
  if (signal == TerminateSignal) return " (SIGTERM)";
  if (signal == HangUpSignal) return " (SIGHUP)";
  // Any other signal is shown by its number alone.
  return "";
}

}  // namespace

bool WalkedToEnd(const WalkEnd& end) {
  return end.Kind == WalkEndKind::EndOfKey || end.Kind == WalkEndKind::AreaFellBack;
}

std::string DescribeWalkEnd(const WalkEnd& end) {
  switch (end.Kind) {
    case WalkEndKind::EndOfKey:
      return "end of key 2";
    case WalkEndKind::AreaFellBack:
      return "area fell back after entry " + QuotedText(end.FileName) + " (record " +
             std::to_string(end.RecNo) + ")";
    case WalkEndKind::EngineError:
      return "engine error " + std::to_string(end.Code);
    case WalkEndKind::Interrupted:
      return "interrupted by signal " + std::to_string(end.Signal) + SignalName(end.Signal);
    case WalkEndKind::JournalNotWritten:
      return "journal not written";
  }
  // Reached only if Kind holds a value outside the enumerators.
  return "";
}

}  // namespace offsweep
