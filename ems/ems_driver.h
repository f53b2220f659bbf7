// The EMS driver interface: detection of a LIM EMS expanded-memory manager (version 3.2 or
// later) and the interrupt 67h services that the EMS heap uses for set-up and shut-down.
// Nothing here reports through the engine's result; each service returns a failure value.
#pragma once

#include <cstdint>

#include "platform/ems_manager/ems_functions.h"
#include "platform/machine/registers.h"

namespace offsweep {

// True when the 67h vector (read from the vector table) is not 0000:0000 and the eight bytes
// at offset 0Ah of its segment are "EMMXXXX0"; a zero vector is never followed.
bool EmsPresentByVector();
// True when the device "EMMXXXX0" opens for reading and writing (it is closed again at once,
// a failed close ignored); false when the open fails, leaving no file open.
bool EmsPresentByName();
uint8_t EmsVersion();                  // BCD (0x32 = 3.2); 0 on failure
FarPointer EmsPageFrame();             // segment of the 64 KB page frame, offset 0; nil on failure
uint16_t EmsFreePages();               // unallocated 16 KB pages; 0xFFFF on failure
uint16_t EmsAllocate(uint16_t pages);  // the new handle; 0xFFFF on failure
bool EmsRelease(uint16_t handle);      // true when the manager released the handle

// One interrupt 67h call with AH = function and the other registers as given; returns AH
// after the call (0 = success). Used by the EMS heap for functions 44h, 47h and 48h.
uint8_t EmsCall(uint8_t function, Registers& regs);

}  // namespace offsweep
