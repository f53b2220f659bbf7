#include "ems/ems_heap.h"
#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/file/storefile.h"
#include "engine/store/store.h"
#include "platform/dos/dos_service_table.h"
#include "platform/runtime/runtime.h"

namespace offsweep {

namespace {

// Runs at program exit, whatever ends the program: closes every store still open (their
// pending headers reach the disk), puts interrupt 24h back, and hands over to the exit
// procedure installed before.
void EngineExitHandler() {
  RunTime.ExitProc = Engine.KeptExitProc;
  if (Engine.EngineStarted) {
    CloseAllStores();
    ClearResult();
  }
  RemoveCriticalErrorHook();
}

}  // namespace

void StartEngine() {
  InstallCriticalErrorHook();
  Engine.EngineStarted = false;
  // Chained once: a handler that followed itself would run for ever.
  if (RunTime.ExitProc == EngineExitHandler) return;
  Engine.KeptExitProc = RunTime.ExitProc;
  RunTime.ExitProc = EngineExitHandler;
}

void StartEngineLayers() {
  InstallDefaultServiceTable();
  StartEmsHeap();
  StartEngine();
}

void CloseAllStores() {
  uint16_t firstFailure = 0;
  StoreListNode* node = Engine.OpenStoreList;
  while (node != nullptr) {
    // The close frees this node, so the next one is taken first. Each close starts afresh:
    // neither what an earlier operation left nor another store's failure is its own.
    StoreListNode* next = node->Next;
    ClearResult();
    const uint16_t code = CloseStoreWork(node->Store, nullptr);
    if (code != 0 && firstFailure == 0) firstFailure = code;
    node = next;
  }
  SetResult(firstFailure);
}

}  // namespace offsweep
