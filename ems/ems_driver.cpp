#include "ems/ems_driver.h"

#include <cstring>

#include "platform/base/little_endian.h"
#include "platform/dos/dos_codes.h"
#include "platform/dos/dos_functions.h"
#include "platform/dos/dos_service_table.h"
#include "platform/machine/real_memory.h"

namespace offsweep {

namespace {

constexpr uint16_t VectorTableOffsetOf67 = EmsInterrupt * 4;  // 0000:019Ch

// One wrapped service: a cleared register set with AH = function and, where the service
// takes one, its argument in BX or DX.
uint8_t CallCleared(uint8_t function, Registers& regs) {
  ClearRegisters(regs);
  return EmsCall(function, regs);
}

}  // namespace

uint8_t EmsCall(uint8_t function, Registers& regs) {
  SetHighByte(regs.AX, function);
  ServiceTable.SoftwareInterrupt(EmsInterrupt, regs);
  return HighByte(regs.AX);
}

bool EmsPresentByVector() {
  uint8_t vector[4];
  ReadRealBytes(0, VectorTableOffsetOf67, vector, sizeof vector);
  const uint16_t offset = LoadLe16(vector);
  const uint16_t segment = LoadLe16(vector + 2);
  // A vector that points nowhere is not followed: 0000:000A is the vector table itself.
  if (offset == 0 && segment == 0) return false;
  uint8_t name[EmsDeviceNameLength];
  ReadRealBytes(segment, EmsDeviceNameOffset, name, sizeof name);
  return std::memcmp(name, EmsDeviceName, EmsDeviceNameLength) == 0;
}

bool EmsPresentByName() {
  char name[sizeof EmsDeviceName];
  std::memcpy(name, EmsDeviceName, sizeof name);
  Registers regs = RegistersFor(DosOpen);
  SetLowByte(regs.AX, AccessReadWrite);
  regs.Pointer = name;
  ServiceTable.DosCall(regs);
  if (CarrySet(regs)) return false;
  const uint16_t handle = regs.AX;
  regs = RegistersFor(DosClose);
  regs.BX = handle;
  ServiceTable.DosCall(regs);  // a failed close changes nothing about the answer
  return true;
}

uint8_t EmsVersion() {
  Registers regs;
  if (CallCleared(EmsFunctionVersion, regs) != EmsStatusOk) return 0;
  return LowByte(regs.AX);
}

FarPointer EmsPageFrame() {
  Registers regs;
  if (CallCleared(EmsFunctionPageFrame, regs) != EmsStatusOk) return FarPointer{};
  return FarPointer{regs.BX, 0};
}

uint16_t EmsFreePages() {
  Registers regs;
  if (CallCleared(EmsFunctionPageCounts, regs) != EmsStatusOk) return 0xFFFF;
  return regs.BX;
}

uint16_t EmsAllocate(uint16_t pages) {
  Registers regs;
  ClearRegisters(regs);
  regs.BX = pages;
  if (EmsCall(EmsFunctionAllocate, regs) != EmsStatusOk) return 0xFFFF;
  return regs.DX;
}

bool EmsRelease(uint16_t handle) {
  Registers regs;
  ClearRegisters(regs);
  regs.DX = handle;
  return EmsCall(EmsFunctionRelease, regs) == EmsStatusOk;
}

}  // namespace offsweep
