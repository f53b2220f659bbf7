// The EMS heap's start at program start and its shut-down at exit: detection of the manager,
// the spreading of the free pages over the swap, table and eight data handles, and the
// building of the run table; and the heap's error report.
#include <string>

#include "ems/ems_driver.h"
#include "ems/ems_heap_state.h"
#include "platform/runtime/runtime.h"
#include "platform/screen/text_output.h"

namespace offsweep {

EmsHeapState EmsState;

namespace {

constexpr int32_t SwapAndTablePages = 4;
constexpr int32_t MinimumUsablePages = 8;
constexpr int32_t MostUsablePages = 2048;
constexpr uint16_t MostPagesPerHandle = 256;
constexpr uint8_t LeastVersion = 0x32;

void EmsHeapExitProc() {
  RunTime.ExitProc = EmsState.KeptExitProc;
  if (EmsState.Ready) {
    EmsHeapShutDown(LastDataEntry);
    EmsState.Ready = false;
  }
}

bool AllocateEntry(int entry, uint16_t pages) {
  const uint16_t handle = EmsAllocate(pages);
  if (handle == 0xFFFF) return false;
  EmsHandleEntry& e = HandleEntry(entry);
  e = EmsHandleEntry{};
  e.Allocated = true;
  e.Handle = handle;
  e.PageCount = pages;
  return true;
}

// Entries 1 to N: every data page a whole free run, in handle order; the rest zero.
void BuildRunTable(uint16_t usable) {
  uint16_t index = 0;
  for (int entry = FirstDataEntry; entry <= LastDataEntry; ++entry) {
    for (uint16_t page = 0; page < HandleEntry(entry).PageCount; ++page) {
      StoreRun(++index,
               RunEntry{0, static_cast<uint8_t>(page), UnitsPerPage, static_cast<uint8_t>(entry)});
    }
  }
  ClearRuns(static_cast<uint16_t>(usable + 1));
  EmsState.RunCount = usable;
}

bool TakeHandles(uint16_t usable) {
  const auto q = static_cast<uint16_t>(usable / DataHandleCount);
  const auto r = static_cast<uint16_t>(usable % DataHandleCount);
  if (!AllocateEntry(SwapEntry, 1)) return false;
  if (!AllocateEntry(TableEntry, 3)) {
    EmsHeapShutDown(SwapEntry);
    return false;
  }
  for (int entry = FirstDataEntry; entry <= LastDataEntry; ++entry) {
    const uint16_t pages = entry <= DataHandleCount - r ? q : static_cast<uint16_t>(q + 1);
    if (!AllocateEntry(entry, pages)) {
      EmsHeapShutDown(entry - 1);
      return false;
    }
  }
  return true;
}

bool BuildTableUnderHandles(uint16_t usable) {
  if (!SaveMapUnder(SwapEntry)) return false;
  if (!ShowRunTablePages()) return false;
  BuildRunTable(usable);
  if (!SaveMapUnder(TableEntry)) return false;
  return RestoreMapFrom(SwapEntry);
}

// The heap's tables start afresh; its readiness, its hooks and its place in the exit chain
// stay as they are.
void ClearHeapTables() {
  EmsHeapState fresh;
  fresh.Ready = EmsState.Ready;
  fresh.ErrorFunc = EmsState.ErrorFunc;
  fresh.ReportHook = EmsState.ReportHook;
  fresh.KeptExitProc = EmsState.KeptExitProc;
  EmsState = fresh;
}

}  // namespace

EmsHandleEntry& HandleEntry(int entry) { return EmsState.Handles[static_cast<size_t>(entry + 1)]; }

void StartEmsHeap() {
  // Chained once, as the engine's start is: a second start that kept its own procedure as the
  // previous one would make it its own successor, and the chain would never end. Such a start
  // also keeps the memory the heap holds (EmsHeapStart leaves a ready heap as it is); clearing
  // EmsState.Ready here would forget ten handles that the exit procedure must release.
  if (RunTime.ExitProc != EmsHeapExitProc) {
    EmsState.Ready = false;
    EmsState.KeptExitProc = RunTime.ExitProc;
    RunTime.ExitProc = EmsHeapExitProc;
  }
  EmsHeapStart(0);
}

bool EmsHeapStart(uint16_t reserve) {
  // A heap that holds its memory already keeps it; starting again would leak ten handles.
  if (EmsState.Ready) return true;
  ClearHeapTables();

  if (!EmsPresentByVector() && !EmsPresentByName()) return false;
  if (EmsVersion() < LeastVersion) return false;
  const FarPointer frame = EmsPageFrame();
  if (IsNilPointer(frame)) return false;
  EmsState.FrameSegment = frame.Segment;

  const int32_t freePages = static_cast<int16_t>(EmsFreePages());
  int32_t usable = freePages - (static_cast<int32_t>(reserve) + SwapAndTablePages);
  if (usable < MinimumUsablePages) return false;
  if (usable > MostUsablePages) usable = MostUsablePages;
  if (usable / DataHandleCount + 1 > MostPagesPerHandle) return false;

  if (!TakeHandles(static_cast<uint16_t>(usable))) return false;
  if (!BuildTableUnderHandles(static_cast<uint16_t>(usable))) {
    EmsHeapShutDown(LastDataEntry);
    EmsState.RunCount = 0;
    return false;
  }
  EmsState.PhysOrder = PhysOrderStart;
  EmsState.PhysMap = {};
  EmsState.Ready = true;
  return true;
}

void EmsHeapShutDown(int lastEntry) {
  if (lastEntry > LastDataEntry) lastEntry = LastDataEntry;
  for (int entry = lastEntry; entry >= SwapEntry; --entry) {
    EmsHandleEntry& e = HandleEntry(entry);
    if (!e.Allocated) continue;  // never released twice: the number may be another's now
    if (e.Saved) RestoreMapFrom(entry);
    EmsRelease(e.Handle);
    e = EmsHandleEntry{};
  }
}

// The heap's error report: a hook may take the code and let the failing operation return;
// without one the program says so on its text output and ends.
void ReportEmsError(uint16_t code) {
  if (EmsState.ReportHook != nullptr) {
    if (EmsState.ReportHook(code)) Halt(0);
    return;
  }
  WriteLine();
  WriteLine("EMSHeap: error " + std::to_string(code));
  Halt(0);
}

}  // namespace offsweep
