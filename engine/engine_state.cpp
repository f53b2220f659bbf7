#include "engine/engine_state.h"

bool LastOk = true;
uint16_t LastResult = 0;

bool EngineStarted = false;
bool EngineBusy = false;
bool NetworkMode = false;
volatile bool DriveNotReady = false;
bool UseCommitFile = true;
bool EmsInUse = false;
uint8_t SavedMapping = 0;
PageSlot* RingHead = nullptr;
uint16_t SlotCount = 0;
StoreListNode* OpenStoreList = nullptr;
std::vector<PageSlot*> SlotTable;

// NoStore points at an object outside the heap, so no block the engine hands out can be
// equal to it and the handle check never takes it for a store.
static StoreBlock NoStoreSentinel;
StoreBlock* const NoStore = &NoStoreSentinel;

void ClearResult() {
  LastOk = true;
  LastResult = 0;
  DriveNotReady = false;
}

void Fail(uint16_t code) {
  LastOk = false;
  LastResult = code;
}
