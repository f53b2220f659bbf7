#include "ems/ems_heap.h"
#include "engine/engine_state.h"
#include "platform/heap.h"

namespace offsweep {

bool IsStoreBlock(const StoreBlock* store) {
  if (store == nullptr || store == NoStore) return false;
  // The heap answers for its own blocks without touching their memory; only then is the
  // signature read.
  if (HeapBlockCharge(store) != StoreBlockCharge) return false;
  return store->Signature[0] == StoreSignature1 && store->Signature[1] == StoreSignature2;
}

static void EnterEngineChecked(StoreBlock* store, uint16_t flags, uint16_t key) {
  ClearResult();
  if (!EngineStarted) return Fail(ResultNotStarted);
  if (EngineBusy) return Fail(ResultEngineBusy);
  if (store == nullptr) return Fail(ResultBadHandle);
  bool needsStore = !(store == NoStore && (flags & NoStoreNeededFlag) != 0);
  if (needsStore) {
    if (!IsStoreBlock(store)) return Fail(ResultBadHandle);
    if ((flags & CheckKeyFlag) != 0 && (key < 1 || key > store->KeyCount)) {
      return Fail(ResultBadKeyNumber);
    }
  }
  if (EmsInUse && LastOk) EngineBusy = true;
}

void EnterEngine(StoreBlock* store, uint16_t flags) {
  EnterEngineChecked(store, flags, static_cast<uint16_t>(flags & 0xFF));
}

void EnterEngine(StoreBlock* store, uint16_t flags, uint16_t key) {
  EnterEngineChecked(store, flags, key);
}

void LeaveEngine(StoreBlock* store) {
  if (!EngineStarted || LastResult == ResultBadHandle || LastResult == ResultEngineBusy) return;
  if (EmsInUse && SavedMapping != 0) {
    EmsRestoreMapping(SavedMapping);
    SavedMapping = 0;
  }
  EngineBusy = false;
  if (store != NoStore && LastResult == ResultDosError && IsStoreBlock(store) &&
      store->IsReadOnly) {
    LastResult = ResultReadOnlyDosError;
  }
}

}  // namespace offsweep
