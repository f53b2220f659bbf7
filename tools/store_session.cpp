#include "tools/store_session.h"

#include "engine/result_meaning.h"
#include "engine/save_file_verdict.h"
#include "filelist/file_list_record.h"
#include "platform/dos/dos_file_facts.h"
#include "platform/dos/emulated_dos.h"
#include "platform/host/host_files.h"
#include "platform/runtime/runtime.h"
#include "tools/output.h"

namespace offsweep {

namespace {

// The page buffer leaves this much of the heap free: a read-only walk needs only a few
// frames, and the rest stays for the store's own records.
constexpr int32_t SessionHeapReserve = 10000;

}  // namespace

// Negative seconds pass through unchanged and mean a wait without limit; without --wait the
// seconds are ignored.
HostLockWait LockWaitOf(bool wait, double seconds) {
  return wait ? HostLockWait{seconds, nullptr} : HostLockWait{};
}

SessionStart StartStoreSession(const std::string& dir, const HostLockWait& wait, std::string& error,
                               bool alone) {
  if (!IsHostDirectory(dir)) {
    error = dir + " is not a directory";
    return SessionStart::Failed;
  }
  StartRunTime();
  StartEngineLayers();
  SetDosCurrentDirectory(dir);
  // A data file that is not there takes no lock; the open that follows says why.
  if (LockHostFile(DataFileName, !alone, wait) == HostLockResult::InUse) {
    error = std::string(StoreBaseName) +
            (alone ? ".DAT is in use by another run of offsweep or offsweep-store"
                   : ".DAT is in use by a running sweep (offsweep)") +
            "; try again when it has ended, or wait for it with --wait";
    return SessionStart::InUse;
  }
  InitEngine(false, SessionHeapReserve, 0);
  if (!Outcome.LastOk) {
    error = "the engine cannot start: " + ResultMeaning(Outcome.LastResult) + " (" +
            std::to_string(Outcome.LastResult) + ")";
    return SessionStart::Failed;
  }
  return SessionStart::Started;
}

std::string StoreFileRefusal() {
  for (std::string_view name : {DataFileName, IndexFileName}) {
    const std::string refusal = HostFileRefusal(name, false);
    if (!refusal.empty()) return std::string(name) + ": " + refusal;
  }
  return "";
}

StoreHandle OpenStoreForReading(std::string& error) {
  const std::string cannot = "the store could not be opened: ";
  // A file past the last position opens, and fails at the first record or page out of reach.
  for (std::string_view name : {DataFileName, IndexFileName}) {
    if (const std::string refusal = HostFileSizeRefusal(name); !refusal.empty()) {
      error = cannot + std::string(name) + ": " + refusal;
      return nullptr;
    }
  }
  StoreHandle store = nullptr;
  OpenStore(store, StoreBaseName, true, true, false, false);
  if (Outcome.LastOk) return store;
  const uint16_t code = Outcome.LastResult;
  // The save file's state and the host's refusals are said in full here, as check says them;
  // only what check finds in the files themselves is left to it.
  const std::string verdict =
      code == ResultSaveFilePending ? SaveFileVerdictText(JudgeSaveFile(StoreBaseName)) : "";
  const std::string refusal = StoreFileRefusal();
  if (!verdict.empty()) {
    error = cannot + std::string(SaveFileName) + ": " + verdict;
  } else if (!refusal.empty()) {
    error = cannot + refusal;
  } else {
    error = cannot + ResultMeaning(code) + " (" + std::to_string(code) +
            "); offsweep-store check shows more";
  }
  return nullptr;
}

StoreHandle OpenFileListForReading(std::string& error) {
  StoreHandle store = OpenStoreForReading(error);
  if (store == nullptr) return nullptr;
  const std::string problem = RecordLengthProblem(StoreRecordLength(store));
  if (problem.empty()) return store;
  CloseStore(store);
  error = problem + ": not a file list";
  return nullptr;
}

StoreHandle OpenFileListIn(const std::string& dir, const HostLockWait& wait,
                           std::string_view command, int& exitCode) {
  std::string error;
  StoreHandle store = nullptr;
  const SessionStart start = StartStoreSession(dir, wait, error);
  if (start == SessionStart::Started) store = OpenFileListForReading(error);
  if (store == nullptr) {
    ReportError(command, error);
    exitCode = ExitUnreadable;
  }
  return store;
}

}  // namespace offsweep
