/*
 * Guards the public operations: one step admits or refuses a call, the other undoes what the
 * admission and the work left set. EngineBusy is raised on entry only while EMS is in use and
 * dropped on leaving, so an admitted call has to be paired with LeaveEngine.
 */
#include "ems/ems_heap.h"
#include "engine/engine_state.h"
#include "platform/runtime/heap.h"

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
  if (!Engine.EngineStarted) return Fail(ResultNotStarted);
  if (Engine.EngineBusy) return Fail(ResultEngineBusy);
  if (store == nullptr) return Fail(ResultBadHandle);
  bool needsStore = !(store == NoStore && (flags & NoStoreNeededFlag) != 0);
  if (needsStore) {
    if (!IsStoreBlock(store)) return Fail(ResultBadHandle);
    if ((flags & CheckKeyFlag) != 0 && (key < 1 || key > store->KeyCount)) {
      return Fail(ResultBadKeyNumber);
    }
  }
  if (Engine.EmsInUse && Outcome.LastOk) Engine.EngineBusy = true;
}

void EnterEngine(StoreBlock* store, uint16_t flags) {
  // Flags of 0x0403 ask for key 3 to be checked.
  EnterEngineChecked(store, flags, static_cast<uint16_t>(flags & 0xFF));
}

void EnterEngine(StoreBlock* store, uint16_t flags, uint16_t key) {
  EnterEngineChecked(store, flags, key);
}

void LeaveEngine(StoreBlock* store) {
  // After a busy refusal the flag and the saved mapping belong to the operation still running, so
  // they are left alone.
  if (!Engine.EngineStarted || Outcome.LastResult == ResultBadHandle ||
      Outcome.LastResult == ResultEngineBusy)
    return;
  if (Engine.EmsInUse && Engine.SavedMapping != 0) {
    EmsRestoreMapping(Engine.SavedMapping);
    Engine.SavedMapping = 0;
  }
  Engine.EngineBusy = false;
  // The block is checked again because the work may have freed it; IsReadOnly is read only from a
  // live one.
  if (store != NoStore && Outcome.LastResult == ResultDosError && IsStoreBlock(store) &&
      store->IsReadOnly) {
    Outcome.LastResult = ResultReadOnlyDosError;
  }
}

}  // namespace offsweep
