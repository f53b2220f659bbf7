#include "platform/machine/interrupt_vectors.h"

#include "platform/base/little_endian.h"
#include "platform/machine/machine_state.h"
#include "platform/machine/real_memory.h"

namespace offsweep {

namespace {

// The host handlers that stand beside the far pointers of the table in real memory.
// The four bytes of vector `number` (offset, then segment) at 0000:(4 * number).
uint8_t* VectorBytes(uint8_t number) {
  return RealAddress(0, static_cast<uint16_t>(number * 4), 4);
}

}  // namespace

InterruptVector GetInterruptVector(uint8_t number) {
  const uint8_t* bytes = VectorBytes(number);
  InterruptVector vector;
  vector.Address.Offset = LoadLe16(bytes);
  vector.Address.Segment = LoadLe16(bytes + 2);
  vector.Handler = Machine.HostHandlers[number];
  return vector;
}

void SetInterruptVector(uint8_t number, InterruptVector vector) {
  uint8_t* bytes = VectorBytes(number);
  StoreLe16(bytes, vector.Address.Offset);
  StoreLe16(bytes + 2, vector.Address.Segment);
  Machine.HostHandlers[number] = vector.Handler;
}

void RaiseInterrupt(uint8_t number, Registers& regs) {
  InterruptHandler handler = Machine.HostHandlers[number];
  if (handler != nullptr) handler(regs);
}

void ResetInterruptVectors() {
  for (int number = 0; number < 256; ++number) {
    SetInterruptVector(static_cast<uint8_t>(number), InterruptVector{});
  }
}

}  // namespace offsweep
