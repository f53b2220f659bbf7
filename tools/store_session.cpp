#include "tools/store_session.h"

#include <sys/stat.h>

#include "ems/ems_heap.h"
#include "engine/engine_state.h"
#include "engine/result_meaning.h"
#include "platform/dos_service_table.h"
#include "platform/emulated_dos.h"
#include "platform/runtime.h"
#include "tools/output.h"

namespace offsweep {

namespace {

// The page buffer leaves this much of the heap free: a read-only walk needs only a few
// frames, and the rest stays for the store's own records.
constexpr int32_t SessionHeapReserve = 10000;

}  // namespace

bool StartStoreSession(const std::string& dir, std::string& error) {
  struct stat info {};
  if (stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    error = dir + " is not a directory";
    return false;
  }
  StartRunTime();
  InstallDefaultServiceTable();
  StartEmsHeap();
  StartEngine();
  SetDosCurrentDirectory(dir);
  InitEngine(false, SessionHeapReserve, 0);
  if (!LastOk) {
    error = "the engine cannot start: " + ResultMeaning(LastResult) + " (" +
            std::to_string(LastResult) + ")";
    return false;
  }
  return true;
}

StoreHandle OpenStoreForReading(std::string& error) {
  StoreHandle store = nullptr;
  OpenStore(store, StoreBaseName, true, true, false, false);
  if (LastOk) return store;
  if (LastResult == ResultSaveFilePending) {
    error = std::string(StoreBaseName) +
            ".DIA is pending: an update of the store was interrupted. A run of offsweep "
            "repairs the store first; offsweep-store check shows what the save file holds.";
  } else {
    error = "the store " + std::string(StoreBaseName) +
            " cannot be opened: " + ResultMeaning(LastResult) + " (" + std::to_string(LastResult) +
            "); offsweep-store check shows more";
  }
  return nullptr;
}

StoreHandle OpenFileListForReading(std::string& error) {
  StoreHandle store = OpenStoreForReading(error);
  if (store == nullptr) return nullptr;
  const int32_t recordLength = StoreRecordLength(store);
  if (recordLength == static_cast<int32_t>(FileListRecordLength)) return store;
  CloseStore(store);
  error = std::string(StoreBaseName) + ".DAT holds records of " + std::to_string(recordLength) +
          " bytes, not " + std::to_string(FileListRecordLength) + ": not a file list";
  return nullptr;
}

StoreHandle OpenFileListIn(const std::string& dir, std::string_view command) {
  std::string error;
  StoreHandle store = nullptr;
  if (StartStoreSession(dir, error)) store = OpenFileListForReading(error);
  if (store == nullptr) ReportError(command, error);
  return store;
}

}  // namespace offsweep
