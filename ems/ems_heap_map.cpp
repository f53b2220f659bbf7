// Making a block addressable: its page (or its two pages, as an aligned pair) is mapped into
// the page frame, reusing the least recently used physical page. The four physical pages are
// a small cache: a page already shown costs no call to the manager.
#include "ems/ems_driver.h"
#include "ems/ems_heap_state.h"

namespace offsweep {

namespace {

constexpr int NotMapped = -1;

uint16_t PageValue(uint16_t logicalPage, uint16_t handleIndex) {
  return static_cast<uint16_t>(logicalPage * 256u + handleIndex);
}

bool IsDataPageValue(uint16_t value) {
  const uint16_t h = value % 256;
  return h >= FirstDataEntry && h <= LastDataEntry && value / 256 < HandleEntry(h).PageCount;
}

int PhysHolding(uint16_t value) {
  for (int x = 0; x < 4; ++x) {
    if (EmsState.PhysMap[static_cast<size_t>(x)] == value) return x;
  }
  return NotMapped;
}

FarPointer FrameAt(uint32_t offset) {
  return FarPointer{EmsState.FrameSegment, static_cast<uint16_t>(offset)};
}

FarPointer Failed(uint16_t code) {
  ReportEmsError(code);
  return FarPointer{};
}

// g for a pair of which neither page is shown: the least, then the second least recently
// used page if it is even and its partner is not the most recently used; else the second
// most recently used, which then always qualifies.
int ChooseEvenPage() {
  const int mostRecent = PhysAtRank(0);
  for (int rank = 3; rank >= 2; --rank) {
    const int x = PhysAtRank(rank);
    if (x % 2 == 0 && x + 1 != mostRecent) return x;
  }
  return PhysAtRank(1);
}

FarPointer MapOnePage(uint16_t value, uint16_t firstUnit) {
  int x = PhysHolding(value);
  if (x != NotMapped) {
    TouchPhys(x);
  } else {
    x = PhysAtRank(3);
    TouchPhys(x);
    if (!MapPhys(x, value)) return Failed(ErrorMapOnePage);
  }
  return FrameAt(static_cast<uint32_t>(x) * EmsPageBytes + firstUnit * UnitBytes);
}

// Rearranges two shown pages that are not an aligned pair; gives g or NotMapped on failure.
int Rearrange(int e, int d) {
  struct Row {
    int P1, P2, A, B, C, G;  // C < 0: SwapPhys(A, B); else RotatePhys(A, B, C)
  };
  static constexpr Row Rows[] = {
      {1, 0, 1, 0, -1, 0}, {1, 2, 1, 0, 2, 0},  {1, 3, 1, 2, -1, 2}, {3, 0, 3, 0, 1, 0},
      {3, 1, 3, 0, -1, 0}, {3, 2, 3, 2, -1, 2}, {0, 2, 2, 1, -1, 0}, {0, 3, 3, 1, -1, 0},
      {2, 0, 2, 0, 1, 0},  {2, 1, 2, 0, -1, 0},
  };
  for (const Row& row : Rows) {
    if (row.P1 != e || row.P2 != d) continue;
    const bool moved = row.C < 0 ? SwapPhys(row.A, row.B) : RotatePhys(row.A, row.B, row.C);
    return moved ? row.G : NotMapped;
  }
  return NotMapped;
}

FarPointer MapTwoPages(uint16_t p1, uint16_t p2) {
  const int d = PhysHolding(p2);
  const int e = PhysHolding(p1);
  int g = 0;
  if (d != NotMapped && e == NotMapped) {
    if (d % 2 == 1) {
      if (!MapPhys(d - 1, p1)) return Failed(ErrorMapFirstBelowSecond);
      TouchPhys(d - 1);
      TouchPhys(d);
      g = d - 1;
    } else {
      if (!MapPhys(d, p1)) return Failed(ErrorMapFirstOverEvenSecond);
      TouchPhys(d);
      if (!MapPhys(d + 1, p2)) return Failed(ErrorMapSecondAfterMoved);
      TouchPhys(d + 1);
      g = d;
    }
  } else if (d != NotMapped && e != NotMapped) {
    if (e % 2 == 0 && d == e + 1) {
      TouchPhys(e);
      TouchPhys(d);
      g = e;
    } else {
      g = Rearrange(e, d);
      if (g == NotMapped) return Failed(ErrorRearrangePages);
      TouchPhys(g);
      TouchPhys(g + 1);
    }
  } else if (e != NotMapped) {
    g = e;
    if (e % 2 == 1) {
      if (!MapSwapInto(e)) return Failed(ErrorMoveSwapIntoOdd);
      if (!MapPhys(e - 1, p1)) return Failed(ErrorMoveFirstDown);
      g = e - 1;
    }
    TouchPhys(g);
    if (!MapPhys(g + 1, p2)) return Failed(ErrorMapSecondAfterFirst);
    TouchPhys(g + 1);
  } else {
    g = ChooseEvenPage();
    TouchPhys(g);
    if (!MapPhys(g, p1)) return Failed(ErrorMapFirstOfPair);
    if (!MapPhys(g + 1, p2)) return Failed(ErrorMapSecondAfterFirst);
    TouchPhys(g + 1);
  }
  return FrameAt(static_cast<uint32_t>(g) * EmsPageBytes);
}

}  // namespace

bool MapHandlePage(uint8_t physical, uint16_t logicalPage, uint16_t handle) {
  Registers regs;
  ClearRegisters(regs);
  SetLowByte(regs.AX, physical);
  regs.BX = logicalPage;
  regs.DX = handle;
  return EmsCall(EmsFunctionMapPage, regs) == EmsStatusOk;
}

int PhysAtRank(int rank) { return (EmsState.PhysOrder >> (2 * rank)) & 3; }

void TouchPhys(int physical) {
  int order[4];
  int count = 0;
  order[count++] = physical;
  for (int rank = 0; rank < 4; ++rank) {
    const int x = PhysAtRank(rank);
    if (x != physical) order[count++] = x;
  }
  uint8_t packed = 0;
  for (int rank = 0; rank < 4; ++rank)
    packed = static_cast<uint8_t>(packed | (order[rank] << (2 * rank)));
  EmsState.PhysOrder = packed;
}

bool MapPhys(int physical, uint16_t pageValue) {
  // A value of 0 names page 0 of the table handle, which then simply fills the page.
  const uint16_t h = pageValue % 256;
  if (!MapHandlePage(static_cast<uint8_t>(physical), pageValue / 256, HandleEntry(h).Handle)) {
    return false;
  }
  EmsState.PhysMap[static_cast<size_t>(physical)] = pageValue;
  return true;
}

bool MapSwapInto(int physical) {
  if (!MapHandlePage(static_cast<uint8_t>(physical), 0, HandleEntry(SwapEntry).Handle))
    return false;
  EmsState.PhysMap[static_cast<size_t>(physical)] = 0;
  return true;
}

FarPointer EmsMapBlock(EmsBlockRef ref) {
  if (!EmsState.Ready) return Failed(ErrorNotReady);
  if (EmsState.InErrorFunc) return Failed(ErrorMapInErrorFunc);
  if (ref.First < 256) {
    const uint16_t value = PageValue(ref.Second / 256, ref.First);
    if (!IsDataPageValue(value)) return Failed(ErrorBadReference);
    return MapOnePage(value, ref.Second % 256);
  }
  const uint16_t p1 = PageValue(ref.Second % 256, ref.First / 256);
  const uint16_t p2 = PageValue(ref.Second / 256, ref.First % 256);
  if (!IsDataPageValue(p1) || !IsDataPageValue(p2) || p1 == p2) return Failed(ErrorBadReference);
  return MapTwoPages(p1, p2);
}

// Moving shown pages between physical pages so that a two-page block lands in an aligned
// pair. The swap handle's page 0 is mapped into the first place before anything moves, so
// that no page is ever shown twice. The physical-page map is kept true after every map that
// succeeds, so a move that fails half way leaves no page where the map says another is.
bool SwapPhys(int a, int b) {
  const uint16_t pageOfA = EmsState.PhysMap[static_cast<size_t>(a)];
  const uint16_t pageOfB = EmsState.PhysMap[static_cast<size_t>(b)];
  return MapSwapInto(a) && MapPhys(b, pageOfA) && MapPhys(a, pageOfB);
}

bool RotatePhys(int a, int b, int c) {
  const uint16_t pageOfA = EmsState.PhysMap[static_cast<size_t>(a)];
  const uint16_t pageOfB = EmsState.PhysMap[static_cast<size_t>(b)];
  const uint16_t pageOfC = EmsState.PhysMap[static_cast<size_t>(c)];
  return MapSwapInto(a) && MapPhys(b, pageOfA) && MapPhys(c, pageOfB) && MapPhys(a, pageOfC);
}

}  // namespace offsweep
