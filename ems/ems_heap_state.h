// The EMS heap's own state and the steps its operations share: the handle table, the run
// table of free space (in expanded memory, shown through the page frame while the heap works
// on it), the physical-page map and order, and the error report. Only the ems_heap_*.cpp
// files use this header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "ems/ems_heap.h"

namespace offsweep {

// Handle-table entries run from -1 (swap handle) and 0 (table handle) to 8 (data handles).
constexpr int SwapEntry = -1;
constexpr int TableEntry = 0;
constexpr int FirstDataEntry = 1;
constexpr int LastDataEntry = 8;
constexpr int DataHandleCount = 8;

constexpr uint16_t UnitsPerPage = 256;
constexpr uint16_t UnitBytes = 64;
constexpr uint16_t EmsPageBytes = 16384;
constexpr uint16_t LargestBlock = 32768;
constexpr uint16_t RunTableCapacity = 16383;
constexpr uint8_t NoSaveSlot = 255;

// One run of free units inside one logical page of a data handle.
struct RunEntry {
  uint8_t FirstUnit = 0;
  uint8_t LogicalPage = 0;
  uint16_t Count = 0;  // 1 to 256; stored as count - 1 in one byte
  uint8_t HandleIndex = 0;
};

EmsHandleEntry& HandleEntry(int entry);

// Sends `code` to EmsState.ReportHook, or writes "EMSHeap: error " and the code and halts.
void ReportEmsError(uint16_t code);

// The numbered errors the heap reports (ReportEmsError).
constexpr uint16_t ErrorNotReady = 50;            // an operation but EmsHeapStart, heap not ready
constexpr uint16_t ErrorMapInErrorFunc = 60;      // EmsMapBlock while ErrorFunc runs
constexpr uint16_t ErrorEnterTableSave = 100;     // EnterTable: saving the caller's mapping
constexpr uint16_t ErrorEnterTableShow = 101;     // EnterTable: showing the run table
constexpr uint16_t ErrorLeaveTableSave = 102;     // LeaveTable: saving the run table's mapping
constexpr uint16_t ErrorLeaveTableRestore = 103;  // LeaveTable: restoring the caller's mapping
constexpr uint16_t ErrorSaveFailed = 110;         // EmsSaveMapping: the save failed
constexpr uint16_t ErrorNoSaveSlot = 111;         // EmsSaveMapping: all eight slots in use
constexpr uint16_t ErrorRestoreFailed = 112;      // EmsRestoreMapping: the restore failed
constexpr uint16_t ErrorBadSaveSlot = 113;        // a save slot outside 1 to 8
constexpr uint16_t ErrorBlockTooLarge = 120;      // a block size above 32768
constexpr uint16_t ErrorNoSpace = 121;            // no space, and ErrorFunc answered 0
constexpr uint16_t ErrorFreeOfNoBlock = 130;      // EmsFreeBlock of no block
constexpr uint16_t ErrorFreeTwoPagesOfOne = 131;  // more than 16384 bytes, a one-page reference
constexpr uint16_t ErrorFreeOnePageOfTwo = 132;   // up to 16384 bytes, a two-page reference
constexpr uint16_t ErrorBadReference = 133;       // a reference that names no page of the heap
// EmsMapBlock: a page map of its steps failed.
constexpr uint16_t ErrorMapFirstBelowSecond = 140;     // the first page below an odd second
constexpr uint16_t ErrorMapFirstOverEvenSecond = 141;  // the first page where an even second was
constexpr uint16_t ErrorMapSecondAfterMoved = 142;     // then the second page after it
constexpr uint16_t ErrorMapFirstOfPair = 143;          // the first page of a pair shown nowhere
constexpr uint16_t ErrorMapSecondAfterFirst = 144;     // the second page after its first
constexpr uint16_t ErrorMapOnePage = 145;              // the page of a one-page block
constexpr uint16_t ErrorRearrangePages = 146;          // rearranging the physical pages
constexpr uint16_t ErrorMoveSwapIntoOdd = 147;  // the swap page into the first page's odd place
constexpr uint16_t ErrorMoveFirstDown = 148;    // the first page down to the even place

// Interrupt 67h calls of the heap (AH = 0 is success).
bool MapHandlePage(uint8_t physical, uint16_t logicalPage, uint16_t handle);
bool SaveMapUnder(int entry);    // function 47h with the entry's handle; sets Saved
bool RestoreMapFrom(int entry);  // function 48h; clears Saved

// The units of 64 bytes that `size` bytes take, rounded up.
uint16_t UnitsFor(uint16_t size);

// The run table, reached only between EnterTable and LeaveTable.
RunEntry LoadRun(uint16_t index);  // index 1 to RunTableCapacity
void StoreRun(uint16_t index, const RunEntry& run);
void ClearRuns(uint16_t from);     // entries from..capacity become zero bytes
void RemoveRun(uint16_t index);    // entry N moves into its place
bool AddRun(const RunEntry& run);  // false when the table is full
bool ShowRunTablePages();          // maps the four pages of the run table directly
bool EnterTable();
bool LeaveTable();
uint16_t FindFit(uint16_t size, uint16_t start, bool fromUnitZero);
void FindSpace(uint16_t size, uint16_t& i1, uint16_t& i2);
void CarveBlock(uint16_t size, uint16_t i1, uint16_t i2, EmsBlockRef& ref);

// The physical-page order.
int PhysAtRank(int rank);  // rank 0 = most recently used, 3 = least
void TouchPhys(int physical);
bool MapPhys(int physical, uint16_t pageValue);  // a data page (or 0: table page 0)
bool MapSwapInto(int physical);
bool SwapPhys(int a, int b);
bool RotatePhys(int a, int b, int c);

}  // namespace offsweep
