// The emulated machine beneath the DOS: the real-mode memory that exists (the interrupt vector
// table at linear 0 and the regions mapped beside it) and the host handlers that stand beside
// the vectors. One plain record with one instance; a test puts it back by assigning a fresh
// record once whatever mapped regions into it (the EMS manager) has been removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/machine/registers.h"

namespace offsweep {

// The interrupt vector table: 256 far pointers at linear 0, always present.
constexpr uint32_t VectorTableSize = 1024;

struct RealRegion {
  uint32_t Linear = 0;
  uint8_t* Host = nullptr;
  size_t Size = 0;
};

struct MachineState {
  uint8_t VectorTableBytes[VectorTableSize] = {};
  // Regions mapped besides the vector table.
  std::vector<RealRegion> MappedRegions;
  // The host handlers of the 256 vectors.
  InterruptHandler HostHandlers[256] = {};
};
// Constant-initialised, so that mapping works even from code that runs during static
// initialisation.
extern MachineState Machine;

}  // namespace offsweep
