// The run table: the list of free runs of units, kept in expanded memory and shown through
// the whole page frame (swap page 0 in physical page 0, the table handle's three pages in 1
// to 3) between EnterTable and LeaveTable; the search for space and the carving of blocks.
#include "ems/ems_heap_state.h"
#include "platform/machine/real_memory.h"

namespace offsweep {

namespace {

constexpr uint16_t RunBytes = 4;

uint16_t RunOffset(uint16_t index) { return static_cast<uint16_t>(RunBytes * (index - 1u)); }

}  // namespace

uint16_t UnitsFor(uint16_t size) {
  return static_cast<uint16_t>((static_cast<uint32_t>(size) + UnitBytes - 1) / UnitBytes);
}

RunEntry LoadRun(uint16_t index) {
  uint8_t bytes[RunBytes];
  ReadRealBytes(EmsState.FrameSegment, RunOffset(index), bytes, RunBytes);
  return RunEntry{bytes[0], bytes[1], static_cast<uint16_t>(bytes[2] + 1u), bytes[3]};
}

void StoreRun(uint16_t index, const RunEntry& run) {
  const uint16_t offset = RunOffset(index);
  WriteRealByte(EmsState.FrameSegment, offset, run.FirstUnit);
  WriteRealByte(EmsState.FrameSegment, static_cast<uint16_t>(offset + 1), run.LogicalPage);
  WriteRealByte(EmsState.FrameSegment, static_cast<uint16_t>(offset + 2),
                static_cast<uint8_t>(run.Count - 1u));
  WriteRealByte(EmsState.FrameSegment, static_cast<uint16_t>(offset + 3), run.HandleIndex);
}

void ClearRuns(uint16_t from) {
  if (from == 0 || from > RunTableCapacity) return;
  const uint16_t offset = RunOffset(from);
  const size_t bytes = static_cast<size_t>(RunTableCapacity - from + 1u) * RunBytes;
  if (uint8_t* host = RealAddress(EmsState.FrameSegment, offset, bytes)) {
    for (size_t i = 0; i < bytes; ++i) host[i] = 0;
    return;
  }
  for (size_t i = 0; i < bytes; ++i) {
    WriteRealByte(EmsState.FrameSegment, static_cast<uint16_t>(offset + i), 0);
  }
}

void RemoveRun(uint16_t index) {
  if (index == 0 || index > EmsState.RunCount) return;
  if (index != EmsState.RunCount) StoreRun(index, LoadRun(EmsState.RunCount));
  --EmsState.RunCount;
}

bool AddRun(const RunEntry& run) {
  if (EmsState.RunCount >= RunTableCapacity) return false;
  ++EmsState.RunCount;
  StoreRun(EmsState.RunCount, run);
  return true;
}

bool ShowRunTablePages() {
  const uint16_t swap = HandleEntry(SwapEntry).Handle;
  const uint16_t table = HandleEntry(TableEntry).Handle;
  return MapHandlePage(0, 0, swap) && MapHandlePage(1, 0, table) && MapHandlePage(2, 1, table) &&
         MapHandlePage(3, 2, table);
}

bool EnterTable() {
  if (EmsState.InErrorFunc) return true;
  if (HandleEntry(SwapEntry).Saved) {
    // An earlier LeaveTable could not give the caller its mapping back; that older mapping
    // is still held and is what the caller gets back, so what is shown now is not known.
    EmsState.PhysMap = {};
  } else if (!SaveMapUnder(SwapEntry)) {
    ReportEmsError(ErrorEnterTableSave);
    return false;
  }
  // The table's mapping is normally held under the table handle; if saving it failed last
  // time, the four pages are mapped directly.
  const bool shown =
      HandleEntry(TableEntry).Saved ? RestoreMapFrom(TableEntry) : ShowRunTablePages();
  if (!shown) {
    if (!RestoreMapFrom(SwapEntry)) EmsState.PhysMap = {};
    ReportEmsError(ErrorEnterTableShow);
    return false;
  }
  return true;
}

bool LeaveTable() {
  if (EmsState.InErrorFunc) return true;
  uint16_t error = 0;
  if (!SaveMapUnder(TableEntry)) error = ErrorLeaveTableSave;
  // The caller gets its mapping back even when the table's could not be kept.
  if (!RestoreMapFrom(SwapEntry)) {
    EmsState.PhysMap = {};  // the run table is still shown where the heap thought data pages were
    if (error == 0) error = ErrorLeaveTableRestore;
  }
  if (error != 0) {
    ReportEmsError(error);
    return false;
  }
  return true;
}

uint16_t FindFit(uint16_t size, uint16_t start, bool fromUnitZero) {
  if (start >= EmsState.RunCount) return 0;
  const uint16_t units = UnitsFor(size);
  for (uint32_t i = start + 1u; i <= EmsState.RunCount; ++i) {
    const RunEntry run = LoadRun(static_cast<uint16_t>(i));
    if (fromUnitZero && run.FirstUnit != 0) continue;
    if (run.Count >= units) return static_cast<uint16_t>(i);
  }
  return 0;
}

void FindSpace(uint16_t size, uint16_t& i1, uint16_t& i2) {
  if (size <= EmsPageBytes) {
    i1 = FindFit(size, 0, false);
    i2 = 0;
    return;
  }
  i1 = 0;
  i2 = FindFit(EmsPageBytes, 0, false);
  if (i2 == 0) return;
  const uint16_t rest = static_cast<uint16_t>(size - EmsPageBytes);
  i1 = FindFit(rest, 0, true);
  if (i1 == i2) i1 = FindFit(rest, i2, true);
}

void CarveBlock(uint16_t size, uint16_t i1, uint16_t i2, EmsBlockRef& ref) {
  if (size <= EmsPageBytes) {
    const uint16_t k = static_cast<uint16_t>(size / UnitBytes);
    RunEntry run = LoadRun(i1);
    ref.First = run.HandleIndex;
    ref.Second = static_cast<uint16_t>(run.LogicalPage * 256u + (run.FirstUnit + run.Count - k));
    if (run.Count == k) {
      RemoveRun(i1);
    } else {
      run.Count = static_cast<uint16_t>(run.Count - k);
      StoreRun(i1, run);
    }
    return;
  }
  const RunEntry whole = LoadRun(i2);
  const bool firstWasLast = i1 == EmsState.RunCount;
  RemoveRun(i2);
  if (firstWasLast) i1 = i2;
  const uint16_t k = static_cast<uint16_t>((size - EmsPageBytes) / UnitBytes);
  RunEntry second = LoadRun(i1);
  ref.First = static_cast<uint16_t>(whole.HandleIndex * 256u + second.HandleIndex);
  ref.Second = static_cast<uint16_t>(second.LogicalPage * 256u + whole.LogicalPage);
  if (second.Count == k) {
    RemoveRun(i1);
  } else {
    second.Count = static_cast<uint16_t>(second.Count - k);
    second.FirstUnit = static_cast<uint8_t>(second.FirstUnit + k);
    StoreRun(i1, second);
  }
}

}  // namespace offsweep
