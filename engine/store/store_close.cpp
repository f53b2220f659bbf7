#include <new>

#include "engine/engine_state.h"
#include "engine/file/storefile.h"
#include "engine/navigation/read_ahead.h"
#include "engine/pagebuffer/pagebuffer.h"
#include "engine/store/store.h"
#include "platform/runtime/heap.h"

namespace offsweep {

bool CloseStoreFileForTeardown(StoreFile& file) {
  if (CloseStoreFile(file)) return true;
  if (file.Handle != NotOpenHandle) {
    // The second try's outcome is not looked at: the first close has failed already.
    CloseStoreFile(file);
  }
  return false;
}

bool DiscardStore(StoreBlock* store) {
  ForgetStorePages(store);
  ForgetReadAhead(store);
  bool closed = true;
  if (store->KeyCount > 0 && !CloseStoreFileForTeardown(store->IndexFile)) closed = false;
  if (!CloseStoreFileForTeardown(store->DataFile)) closed = false;
  FreeKeyTable(*store);
  RemoveOpenStore(store);
  store->Signature[0] = 0;
  store->Signature[1] = 0;
  store->~StoreBlock();
  HeapFree(store, StoreBlockCharge);
  return closed;
}

uint16_t CloseStoreWork(StoreBlock* store, StoreHandle* callerHandle, bool writeBack) {
  if (!IsOpenStore(store)) return ResultStoreNotOpen;
  if (writeBack && !store->SaveMode && !store->IsReadOnly) {
    // A failure here leaves the store open and registered, so that nothing pending is lost.
    if (store->KeyCount > 0 && !FlushStore(store, true)) return Outcome.LastResult;
    if (!WriteDataHeaderIfChanged(*store)) return Outcome.LastResult;
  }
  bool closed = true;
  if (store->SaveMode && !CloseStoreFileForTeardown(store->SaveFile)) closed = false;
  if (!DiscardStore(store)) closed = false;
  if (callerHandle != nullptr) *callerHandle = nullptr;
  return closed ? ResultOk : ResultCloseFailed;
}

}  // namespace offsweep
