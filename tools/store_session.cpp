#include "tools/store_session.h"

#include "engine/result_meaning.h"
#include "filelist/file_list_record.h"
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

HostLockWait LockWaitOf(bool wait, double seconds) {
  return wait ? HostLockWait{seconds, nullptr} : HostLockWait{};
}

SessionStart StartStoreSession(const std::string& dir, const HostLockWait& wait,
                               std::string& error) {
  if (!IsHostDirectory(dir)) {
    error = dir + " is not a directory";
    return SessionStart::Failed;
  }
  StartRunTime();
  StartEngineLayers();
  SetDosCurrentDirectory(dir);
  // A data file that is not there takes no lock; the open that follows says why.
  if (LockHostFile(DataFileName, true, wait) == HostLockResult::InUse) {
    error = std::string(StoreBaseName) +
            ".DAT is in use by a running sweep (offsweep); try again when it has ended, or "
            "wait for it with --wait";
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

StoreHandle OpenStoreForReading(std::string& error) {
  StoreHandle store = nullptr;
  OpenStore(store, StoreBaseName, true, true, false, false);
  if (Outcome.LastOk) return store;
  if (Outcome.LastResult == ResultSaveFilePending) {
    error = std::string(StoreBaseName) +
            ".DIA is pending: an update of the store was interrupted. A run of offsweep "
            "repairs the store first; offsweep-store check shows what the save file holds.";
  } else {
    error = "the store " + std::string(StoreBaseName) +
            " cannot be opened: " + ResultMeaning(Outcome.LastResult) + " (" +
            std::to_string(Outcome.LastResult) + "); offsweep-store check shows more";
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
                           std::string_view command, int failedCode, int& exitCode) {
  std::string error;
  StoreHandle store = nullptr;
  const SessionStart start = StartStoreSession(dir, wait, error);
  if (start == SessionStart::Started) store = OpenFileListForReading(error);
  if (store == nullptr) {
    ReportError(command, error);
    exitCode = start == SessionStart::InUse ? ExitInUse : failedCode;
  }
  return store;
}

}  // namespace offsweep
