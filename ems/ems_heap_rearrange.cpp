// Moving shown pages between physical pages so that a two-page block lands in an aligned
// pair. The swap handle's page 0 is mapped into the first place before anything moves, so
// that no page is ever shown twice. The physical-page map is kept true after every map that
// succeeds, so a move that fails half way leaves no page where the map says another is.
#include "ems/ems_heap_state.h"

namespace offsweep {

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
