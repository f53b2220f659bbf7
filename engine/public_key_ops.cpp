// The public frames of the operations on a key's cursor.
#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/navigation/navigation.h"

namespace offsweep {

// KeyTable is indexed only after EnterEngine has left LastOk set for this key; LeaveEngine runs on
// a refused entry too, so the two calls stay paired.
void SetResumeByKey(StoreHandle store, uint16_t key, bool allow) {
  EnterEngine(store, CheckKeyFlag, key);
  if (Outcome.LastOk) store->KeyTable[key]->ResumeByKey = allow;
  LeaveEngine(store);
}

void RewindKey(StoreHandle store, uint16_t key) {
  EnterEngine(store, CheckKeyFlag, key);
  if (Outcome.LastOk) RewindKeyWork(*store, key);
  LeaveEngine(store);
}

// When the entry is refused, recNo and keyText keep the caller's values.
void StepKey(StoreHandle store, uint16_t key, int32_t& recNo, KeyText& keyText) {
  EnterEngine(store, CheckKeyFlag, key);
  if (Outcome.LastOk) StepKeyWork(*store, key, recNo, keyText);
  LeaveEngine(store);
}

}  // namespace offsweep
