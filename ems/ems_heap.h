// The EMS heap: blocks of 1 to 32768 bytes in expanded memory, taken once at program start
// over ten EMS handles, with a run table of free space kept in expanded memory itself, a small
// cache of the four physical pages, and eight slots to save and restore the caller's mapping.
// Errors (50 to 148) go to EmsState.ReportHook, or else end the program with "EMSHeap: error ".
// Besides the numbered errors of its steps the heap reports 133 for a block reference that
// names no data page (or units that are not in use) and 113 for a save slot outside 1 to 8.
#pragma once

#include <array>
#include <cstdint>

#include "platform/machine/registers.h"
#include "platform/runtime/runtime.h"

namespace offsweep {

// Two 16-bit words naming a block; both 0 is no block.
struct EmsBlockRef {
  uint16_t First = 0;
  uint16_t Second = 0;
};

inline bool IsNoBlock(EmsBlockRef ref) { return ref.First == 0 && ref.Second == 0; }

// Called with the requested size when no space is found: 0 reports error 121, 2 looks again,
// anything else gives up (no block). None at start.
using EmsErrorFunction = int (*)(uint16_t size);

// Receives every error code; returning true ends the program with exit code 0, false lets the
// failing operation return. None at start.
using EmsReportFunction = bool (*)(uint16_t code);

constexpr uint8_t PhysOrderStart = 0x1B;  // most recent first: 3, 2, 1, 0

struct EmsHandleEntry {
  bool Allocated = false;  // the handle is the heap's and has not been released
  uint16_t Handle = 0;
  // The pages of the handle. Wider than a byte: a data handle may hold 256 pages.
  uint16_t PageCount = 0;
  bool Saved = false;
  std::array<uint16_t, 4> MapCopy = {};
  uint8_t OrderCopy = 0;
};

// The heap's state: one plain record with one instance, named in full at every use
// (EmsState.Ready, EmsState.ErrorFunc).
struct EmsHeapState {
  bool Ready = false;
  EmsErrorFunction ErrorFunc = nullptr;
  EmsReportFunction ReportHook = nullptr;
  ExitProcedure KeptExitProc = nullptr;    // the exit procedure the heap's hands over to
  std::array<EmsHandleEntry, 10> Handles;  // entry e at index e + 1
  uint16_t RunCount = 0;                   // N, the run-table entries in use
  uint16_t FrameSegment = 0;
  std::array<uint16_t, 4> PhysMap = {};  // logical page * 256 + handle index; 0 = unknown
  uint8_t PhysOrder = PhysOrderStart;
  bool InErrorFunc = false;  // EmsState.ErrorFunc is running
};

extern EmsHeapState EmsState;

// The heap's part of program start: EmsState.Ready false, its exit procedure chained (which
// hands over to the previous one and, if the heap is ready, releases its handles), then
// EmsHeapStart with a reserve of 0.
void StartEmsHeap();

// Takes the free expanded memory less `reserve` pages (8 to 2047 usable pages) over the swap,
// table and eight data handles and builds the run table; true and EmsState.Ready on success.
// On failure returns false, reports nothing and holds no handle. A ready heap stays as it is.
bool EmsHeapStart(uint16_t reserve);
// Gives the reference of a new block of `size` (1 to 32768) bytes; no block when there is no
// space (after EmsState.ErrorFunc), for size 0, or after a reported error (50, 120, 121, 100-103).
void EmsGetBlock(EmsBlockRef& ref, uint16_t size);
// Gives the block's units back, merged with the free runs beside them. A reference that does
// not name units in use of a data page (133), or a bad size (120, 131, 132), changes nothing.
void EmsFreeBlock(EmsBlockRef ref, uint16_t size);
// Far address of the block's first byte in the page frame; nil on failure (50, 60, 133, 140
// to 148). Valid until the next EmsMapBlock, EmsRestoreMapping or change of the mapping by
// anyone else.
FarPointer EmsMapBlock(EmsBlockRef ref);
// Saves the current mapping in the first free save slot and returns its number (1 to 8);
// 255 with error 110 (the save failed) or 111 (all eight in use).
uint8_t EmsSaveMapping();
// Puts back the mapping of save slot 1 to 8 and frees the slot; a slot outside 1 to 8 (113)
// or a failed restore (112) changes nothing.
void EmsRestoreMapping(uint8_t slot);
// Releases handle-table entries lastEntry (at most 8) down to -1, emptying a save area first
// where one is held; results are ignored and an entry is never released twice.
void EmsHeapShutDown(int lastEntry);

}  // namespace offsweep
