#include "engine/engine_state.h"
#include "engine/store.h"
#include "engine/storefile.h"
#include "platform/runtime.h"

namespace offsweep {

namespace {

// Runs at program exit, whatever ends the program: closes every store still open (their
// pending headers reach the disk), puts interrupt 24h back, and hands over to the exit
// procedure installed before.
void EngineExitHandler() {
  ExitProc = Engine.KeptExitProc;
  if (EngineStarted) {
    CloseAllStores();
    ClearResult();
  }
  RemoveCriticalErrorHook();
}

}  // namespace

void StartEngine() {
  InstallCriticalErrorHook();
  EngineStarted = false;
  // Chained once: a handler that followed itself would run for ever.
  if (ExitProc == EngineExitHandler) return;
  Engine.KeptExitProc = ExitProc;
  ExitProc = EngineExitHandler;
}

void CloseAllStores() {
  uint16_t firstFailure = 0;
  StoreListNode* node = OpenStoreList;
  while (node != nullptr) {
    // The close frees this node, so the next one is taken first.
    StoreListNode* next = node->Next;
    CloseStoreWork(node->Store, nullptr);
    if (!LastOk && firstFailure == 0) firstFailure = LastResult;
    ClearResult();
    node = next;
  }
  LastResult = firstFailure;
  LastOk = firstFailure == 0;
}

}  // namespace offsweep
