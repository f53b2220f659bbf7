// The engine-wide state: one plain record with one instance for the program (the outcome of
// the last operation is the public EngineOutcome beside it). ResetEngineState puts part of it
// back at the start of every InitEngine; a test puts all of it back by assigning a fresh
// record. Every use names the owner: Engine.RingHead, Engine.SlotCount.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/navigation/read_ahead.h"
#include "engine/store/records.h"
#include "platform/machine/interrupt_vectors.h"
#include "platform/runtime/runtime.h"

namespace offsweep {

struct EngineState {
  bool EngineStarted = false;
  bool EngineBusy = false;
  bool NetworkMode = false;
  volatile bool DriveNotReady = false;  // written by the critical-error hook
  bool UseCommitFile = true;
  bool EmsInUse = false;
  uint8_t SavedMapping = 0;
  PageSlot* RingHead = nullptr;
  uint16_t SlotCount = 0;
  StoreListNode* OpenStoreList = nullptr;
  // Frames carry a 4-byte back-link to their slot; on the host it is the slot's number, an
  // index into this table (entry 0 unused), filled by AddPageSlot and emptied with the ring.
  std::vector<PageSlot*> SlotTable;
  // The interrupt 24h vector found when the critical-error hook went in, put back when it
  // comes out.
  InterruptVector KeptCriticalErrorVector;
  // The exit procedure that the engine's exit handler hands over to.
  ExitProcedure KeptExitProc = nullptr;
  // The look-ahead's own cursor along the key walked last (read_ahead.h).
  ReadAheadState ReadAhead;
};
extern EngineState Engine;

// Outcome.LastOk := true, Outcome.LastResult := 0, Engine.DriveNotReady := false.
void ClearResult();
// Outcome.LastOk := false, Outcome.LastResult := code.
void Fail(uint16_t code);
// Outcome.LastOk := (code is 0), Outcome.LastResult := code: how an operation reports the code its
// steps returned (Engine.DriveNotReady is left alone).
void SetResult(uint16_t code);

// The entry and exit steps of every public operation (flags: low byte key number, 0x400 asks
// for it to be checked against the store's KeyCount).
constexpr uint16_t CheckKeyFlag = 0x400;
// The flags of an operation on the store as a whole: no key, nothing checked.
constexpr uint16_t NoKeyCheck = 0;
// Passed with NoStore by the operations that need no store (IsNetworked, OpenStore); without
// it NoStore is refused like any other handle that names no open store (10445).
constexpr uint16_t NoStoreNeededFlag = 0x1000;
// On success Outcome.LastOk stays true (and Engine.EngineBusy is set while EMS frames are in use);
// on a refusal Outcome.LastOk is false with 10455, 10446, 10445 or 10164. A handle counts as a
// store only when it is a live heap block of the store block's charge carrying the signature, so a
// foreign or freed pointer is refused without its memory being read.
void EnterEngine(StoreBlock* store, uint16_t flags);
// The same with the key number given whole: with CheckKeyFlag the key must lie in
// 1..KeyCount, so a key such as 257 is refused even though its low byte would pass.
void EnterEngine(StoreBlock* store, uint16_t flags, uint16_t key);
// Restores the caller's EMS mapping, clears Engine.EngineBusy and turns 10140 into 10397 for a
// store opened read-only; does nothing after a refusal for 10445/10446 or before the start.
void LeaveEngine(StoreBlock* store);
// Whether `store` is a live store block with the signature (reads no foreign memory).
bool IsStoreBlock(const StoreBlock* store);

// Closes every store in Engine.OpenStoreList with the close work of CloseStore, each from a cleared
// outcome (what came before is not its failure), keeping the first failure code.
void CloseAllStores();

// The engine's part of program start: hooks interrupt 24h and chains the engine exit handler.
void StartEngine();

}  // namespace offsweep
