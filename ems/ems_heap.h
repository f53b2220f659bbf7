// The EMS heap: blocks of 1 to 32768 bytes in expanded memory, taken once at program start
// over ten EMS handles, with a run table of free space kept in expanded memory itself, a small
// cache of the four physical pages, and eight slots to save and restore the caller's mapping.
// Errors (50 to 148) go to EmsReportHook, or else end the program with "EMSHeap: error ".
#pragma once

#include <cstdint>

#include "platform/registers.h"

// Two 16-bit words naming a block; both 0 is no block.
struct EmsBlockRef {
  uint16_t First = 0;
  uint16_t Second = 0;
};

inline bool IsNoBlock(EmsBlockRef ref) { return ref.First == 0 && ref.Second == 0; }

extern bool EmsHeapReady;

// Called with the requested size when no space is found: 0 reports error 121, 2 looks again,
// anything else gives up (no block). None at start.
using EmsErrorFunction = int (*)(uint16_t size);
extern EmsErrorFunction EmsErrorFunc;

// Receives every error code; returning true ends the program with exit code 0, false lets the
// failing operation return. None at start.
using EmsReportFunction = bool (*)(uint16_t code);
extern EmsReportFunction EmsReportHook;

// The heap's part of program start: EmsHeapReady false, its exit procedure chained, then
// EmsHeapStart with a reserve of 0.
void StartEmsHeap();

bool EmsHeapStart(uint16_t reserve);
void EmsGetBlock(EmsBlockRef& ref, uint16_t size);
void EmsFreeBlock(EmsBlockRef ref, uint16_t size);
// Far address of the block's first byte in the page frame; nil on failure. Valid until the
// next EmsMapBlock, EmsRestoreMapping or change of the mapping by anyone else.
FarPointer EmsMapBlock(EmsBlockRef ref);
uint8_t EmsSaveMapping();  // save slot 1 to 8, or 255
void EmsRestoreMapping(uint8_t slot);
void EmsHeapShutDown(int lastEntry);  // releases handle-table entries lastEntry down to -1
