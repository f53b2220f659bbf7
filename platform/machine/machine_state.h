// The machine layer: what a DOS program finds beneath DOS on a PC, emulated as far as this
// program reaches it: the register sets that calls pass (registers.h), bytes at
// segment:offset in real-mode memory (real_memory.h), and the interrupt vector table with a
// host handler beside each vector (interrupt_vectors.h), through which a software interrupt
// is called. Real memory exists only where something lives, the vector table at linear 0 and
// the regions mapped beside it (an expanded-memory manager's device header and page frame);
// everywhere else it reads as zero, so a program that looks for a driver in memory finds
// none where none was installed. It sits on the base types alone: the DOS, the EMS manager
// and the run time above it reach the machine, never the other way.
//
// The machine's state: the real-mode memory that exists and the host handlers that stand
// beside the vectors. One plain record with one instance; a test puts it back by assigning a
// fresh record once whatever mapped regions into it (the EMS manager) has been removed.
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
