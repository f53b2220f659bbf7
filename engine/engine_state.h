// The engine-wide state. One instance for the program; ResetEngineState puts it back at the
// start of every InitEngine.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/records.h"

extern bool EngineStarted;
extern bool EngineBusy;
extern bool NetworkMode;
extern volatile bool DriveNotReady;  // written by the critical-error hook
extern bool UseCommitFile;
extern bool EmsInUse;
extern uint8_t SavedMapping;
extern PageSlot* RingHead;
extern uint16_t SlotCount;
extern StoreListNode* OpenStoreList;

// Frames carry a 4-byte back-link to their slot; on the host it is the slot's number, an
// index into this table (entry 0 unused), filled by AddPageSlot and emptied with the ring.
extern std::vector<PageSlot*> SlotTable;

// LastOk := true, LastResult := 0, DriveNotReady := false.
void ClearResult();
// LastOk := false, LastResult := code.
void Fail(uint16_t code);

// The entry and exit steps of every public operation (flags: low byte key number, 0x400 asks
// for it to be checked against the store's KeyCount).
constexpr uint16_t CheckKeyFlag = 0x400;
void EnterEngine(StoreBlock* store, uint16_t flags);
void LeaveEngine(StoreBlock* store);

// Closes every store in OpenStoreList with the close work of CloseStore, keeping the first
// failure code.
void CloseAllStores();

// The engine's part of program start: hooks interrupt 24h and chains the engine exit handler.
void StartEngine();
