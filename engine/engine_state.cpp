#include "engine/engine_state.h"

namespace offsweep {

EngineOutcome Outcome;
EngineState Engine;

// NoStore points at an object outside the heap, so no block the engine hands out can be
// equal to it and the handle check never takes it for a store. The object is constant and
// lies in read-only memory: nothing may write through NoStore, and a fault would say so.
namespace {
constexpr StoreBlock NoStoreSentinel{};
}  // namespace
StoreBlock* const NoStore = const_cast<StoreBlock*>(&NoStoreSentinel);

void ClearResult() {
  Outcome.LastOk = true;
  Outcome.LastResult = 0;
  Engine.DriveNotReady = false;
}

void Fail(uint16_t code) {
  Outcome.LastOk = false;
  Outcome.LastResult = code;
}

void SetResult(uint16_t code) {
  Outcome.LastOk = code == 0;
  Outcome.LastResult = code;
}

}  // namespace offsweep
