// The emulated table of 256 interrupt vectors. Each vector is a far-pointer value, kept in
// the real-mode memory model at 0000:(4 * number) so that code may read the table directly,
// and, where the platform provides one, the host handler that runs when the interrupt is
// raised.
#pragma once

#include <cstdint>

#include "platform/machine/registers.h"

namespace offsweep {

// Interrupt 24h: the critical-error chain that DOS calls on a device failure; the run time's
// handler ends it and the engine hooks in ahead of it.
constexpr uint8_t CriticalErrorInterrupt = 0x24;

struct InterruptVector {
  FarPointer Address;
  InterruptHandler Handler = nullptr;
};

InterruptVector GetInterruptVector(uint8_t number);
void SetInterruptVector(uint8_t number, InterruptVector vector);

// Raises interrupt `number` with the register set: runs the vector's host handler when it has
// one; a vector without a handler leaves the registers as they are.
void RaiseInterrupt(uint8_t number, Registers& regs);

// Puts every vector back to its start value (all zero, no handler), for tests.
void ResetInterruptVectors();

}  // namespace offsweep
