// Getting and freeing blocks: the run table is searched and changed between EnterTable and
// LeaveTable, so the caller's mapping is the same before and after.
#include "ems/ems_heap_state.h"

namespace offsweep {

namespace {

// Whether handle index h and logical page p name a page of one of the data handles.
bool IsDataPage(uint16_t h, uint16_t p) {
  return h >= FirstDataEntry && h <= LastDataEntry && p < HandleEntry(h).PageCount;
}

// Whether units [start, start + k) of page p of handle h are all in use, that is, no free run
// covers any of them. Freeing units that are free already would let two blocks share them.
bool UnitsInUse(uint8_t h, uint8_t p, uint16_t start, uint16_t k) {
  for (uint32_t i = 1; i <= EmsState.RunCount; ++i) {
    const RunEntry run = LoadRun(static_cast<uint16_t>(i));
    if (run.HandleIndex != h || run.LogicalPage != p) continue;
    if (run.FirstUnit < start + k && start < run.FirstUnit + run.Count) return false;
  }
  return true;
}

// Gives the units back to page p of handle h, merging them with the free runs that touch
// them on either side.
void FreeUnits(uint8_t h, uint8_t p, uint16_t start, uint16_t k) {
  const uint16_t end = static_cast<uint16_t>(start + k);
  uint16_t merged = 0;  // M: the run that began at `end` and now begins at `start`
  if (end < UnitsPerPage) {
    for (uint32_t i = 1; i <= EmsState.RunCount; ++i) {
      RunEntry run = LoadRun(static_cast<uint16_t>(i));
      if (run.HandleIndex == h && run.LogicalPage == p && run.FirstUnit == end) {
        run.Count = static_cast<uint16_t>(run.Count + k);
        run.FirstUnit = static_cast<uint8_t>(run.FirstUnit - k);
        StoreRun(static_cast<uint16_t>(i), run);
        merged = static_cast<uint16_t>(i);
        break;
      }
    }
  }
  bool joined = false;
  if (start > 0) {
    for (uint32_t i = 1; i <= EmsState.RunCount; ++i) {
      RunEntry run = LoadRun(static_cast<uint16_t>(i));
      if (run.HandleIndex == h && run.LogicalPage == p && run.FirstUnit + run.Count == start) {
        if (merged != 0) {
          run.Count = static_cast<uint16_t>(run.Count + LoadRun(merged).Count);
          StoreRun(static_cast<uint16_t>(i), run);
          RemoveRun(merged);
        } else {
          run.Count = static_cast<uint16_t>(run.Count + k);
          StoreRun(static_cast<uint16_t>(i), run);
        }
        joined = true;
        break;
      }
    }
  }
  if (merged == 0 && !joined) AddRun(RunEntry{static_cast<uint8_t>(start), p, k, h});
}

}  // namespace

void EmsGetBlock(EmsBlockRef& ref, uint16_t size) {
  ref = EmsBlockRef{};
  if (!EmsState.Ready) return ReportEmsError(ErrorNotReady);
  if (size > LargestBlock) return ReportEmsError(ErrorBlockTooLarge);
  if (size == 0) return;
  size = static_cast<uint16_t>(UnitsFor(size) * UnitBytes);
  if (!EnterTable()) return;
  int answer = 0;
  do {
    uint16_t i1 = 0;
    uint16_t i2 = 0;
    FindSpace(size, i1, i2);
    if (i1 != 0) {
      CarveBlock(size, i1, i2, ref);
      break;
    }
    answer = 1;
    if (EmsState.ErrorFunc != nullptr) {
      // The function may get blocks itself and so run again, nested; only the outermost
      // call ends the time in which the run table stays shown.
      const bool nested = EmsState.InErrorFunc;
      EmsState.InErrorFunc = true;
      answer = EmsState.ErrorFunc(size);
      EmsState.InErrorFunc = nested;
    }
    if (answer == 0) ReportEmsError(ErrorNoSpace);
  } while (answer == 2);
  LeaveTable();
}

void EmsFreeBlock(EmsBlockRef ref, uint16_t size) {
  if (!EmsState.Ready) return ReportEmsError(ErrorNotReady);
  if (IsNoBlock(ref)) return ReportEmsError(ErrorFreeOfNoBlock);
  if (size > LargestBlock) return ReportEmsError(ErrorBlockTooLarge);
  if (size == 0) return;
  if (!EnterTable()) return;

  uint16_t first = ref.First;
  uint16_t second = ref.Second;
  if (size > EmsPageBytes) {
    if (first < 256) {
      ReportEmsError(ErrorFreeTwoPagesOfOne);
      LeaveTable();
      return;
    }
    if (EmsState.RunCount >= RunTableCapacity) {
      LeaveTable();
      return;
    }
    const auto wholeHandle = static_cast<uint8_t>(first / 256);
    const auto wholePage = static_cast<uint8_t>(second % 256);
    const auto restHandle = static_cast<uint8_t>(first % 256);
    const auto restPage = static_cast<uint8_t>(second / 256);
    const uint16_t restUnits = UnitsFor(static_cast<uint16_t>(size - EmsPageBytes));
    // Both pages are checked before anything is given back, so a damaged reference changes
    // nothing.
    if (!IsDataPage(wholeHandle, wholePage) || !IsDataPage(restHandle, restPage) ||
        (wholeHandle == restHandle && wholePage == restPage) ||
        !UnitsInUse(wholeHandle, wholePage, 0, UnitsPerPage) ||
        !UnitsInUse(restHandle, restPage, 0, restUnits)) {
      ReportEmsError(ErrorBadReference);
      LeaveTable();
      return;
    }
    AddRun(RunEntry{0, wholePage, UnitsPerPage, wholeHandle});
    first = restHandle;
    second = static_cast<uint16_t>(restPage * 256u);
    size = static_cast<uint16_t>(size - EmsPageBytes);
  }
  if (first >= 256) {
    ReportEmsError(ErrorFreeOnePageOfTwo);
    LeaveTable();
    return;
  }
  const uint16_t k = UnitsFor(size);
  const uint16_t start = second % 256;
  const auto h = static_cast<uint8_t>(first);
  const auto p = static_cast<uint8_t>(second / 256);
  if (!IsDataPage(h, p) || start + k > UnitsPerPage || !UnitsInUse(h, p, start, k)) {
    ReportEmsError(ErrorBadReference);
    LeaveTable();
    return;
  }
  FreeUnits(h, p, start, k);
  LeaveTable();
}

}  // namespace offsweep
