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
// LastOk := false, LastResult := code. Cold: the compiler lays every path that fails out of
// the way of the paths that succeed.
[[gnu::cold]] void Fail(uint16_t code);

// The entry and exit steps of every public operation (flags: low byte key number, 0x400 asks
// for it to be checked against the store's KeyCount).
constexpr uint16_t CheckKeyFlag = 0x400;
// Passed with NoStore by the operations that need no store (IsNetworked, OpenStore); without
// it NoStore is refused like any other handle that names no open store (10445).
constexpr uint16_t NoStoreNeededFlag = 0x1000;
// On success LastOk stays true (and EngineBusy is set while EMS frames are in use); on a
// refusal LastOk is false with 10455, 10446, 10445 or 10164. A handle counts as a store only
// when it is a live heap block of the store block's charge carrying the signature, so a
// foreign or freed pointer is refused without its memory being read.
void EnterEngine(StoreBlock* store, uint16_t flags);
// The same with the key number given whole: with CheckKeyFlag the key must lie in
// 1..KeyCount, so a key such as 257 is refused even though its low byte would pass.
void EnterEngine(StoreBlock* store, uint16_t flags, uint16_t key);
// Restores the caller's EMS mapping, clears EngineBusy and turns 10140 into 10397 for a
// store opened read-only; does nothing after a refusal for 10445/10446 or before the start.
void LeaveEngine(StoreBlock* store);
// Whether `store` is a live store block with the signature (reads no foreign memory).
bool IsStoreBlock(const StoreBlock* store);

// Closes every store in OpenStoreList with the close work of CloseStore, keeping the first
// failure code.
void CloseAllStores();

// The engine's part of program start: hooks interrupt 24h and chains the engine exit handler.
void StartEngine();
