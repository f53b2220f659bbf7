#include "platform/interrupt_vectors.h"

#include "platform/real_memory.h"

namespace {

// The host handlers that stand beside the far pointers of the table in real memory.
InterruptHandler HostHandlers[256] = {};

uint16_t LoadWord(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

void StoreWord(uint8_t* bytes, uint16_t value) {
  bytes[0] = LowByte(value);
  bytes[1] = HighByte(value);
}

// The four bytes of vector `number` (offset, then segment) at 0000:(4 * number).
uint8_t* VectorBytes(uint8_t number) {
  return RealAddress(0, static_cast<uint16_t>(number * 4), 4);
}

}  // namespace

InterruptVector GetInterruptVector(uint8_t number) {
  const uint8_t* bytes = VectorBytes(number);
  InterruptVector vector;
  vector.Address.Offset = LoadWord(bytes);
  vector.Address.Segment = LoadWord(bytes + 2);
  vector.Handler = HostHandlers[number];
  return vector;
}

void SetInterruptVector(uint8_t number, InterruptVector vector) {
  uint8_t* bytes = VectorBytes(number);
  StoreWord(bytes, vector.Address.Offset);
  StoreWord(bytes + 2, vector.Address.Segment);
  HostHandlers[number] = vector.Handler;
}

void RaiseInterrupt(uint8_t number, Registers& regs) {
  InterruptHandler handler = HostHandlers[number];
  if (handler != nullptr) handler(regs);
}

void ResetInterruptVectors() {
  for (int number = 0; number < 256; ++number) {
    SetInterruptVector(static_cast<uint8_t>(number), InterruptVector{});
  }
}
