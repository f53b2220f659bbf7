#include "ems/ems_driver.h"

#include <cstring>

#include "platform/dos_functions.h"
#include "platform/dos_service_table.h"
#include "platform/little_endian.h"
#include "platform/real_memory.h"

namespace offsweep {

namespace {

constexpr uint16_t VectorTableOffsetOf67 = EmsInterrupt * 4;  // 0000:019Ch
constexpr uint16_t DeviceNameOffset = 0x0A;
constexpr size_t DeviceNameLength = 8;
constexpr uint8_t StatusOk = 0;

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
  uint8_t name[DeviceNameLength];
  ReadRealBytes(segment, DeviceNameOffset, name, sizeof name);
  return std::memcmp(name, EmsDeviceName, DeviceNameLength) == 0;
}

bool EmsPresentByName() {
  char name[] = "EMMXXXX0";
  Registers regs = RegistersFor(DosOpen);
  SetLowByte(regs.AX, 2);  // read and write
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
  if (CallCleared(0x46, regs) != StatusOk) return 0;
  return LowByte(regs.AX);
}

FarPointer EmsPageFrame() {
  Registers regs;
  if (CallCleared(0x41, regs) != StatusOk) return FarPointer{};
  return FarPointer{regs.BX, 0};
}

uint16_t EmsFreePages() {
  Registers regs;
  if (CallCleared(0x42, regs) != StatusOk) return 0xFFFF;
  return regs.BX;
}

uint16_t EmsAllocate(uint16_t pages) {
  Registers regs;
  ClearRegisters(regs);
  regs.BX = pages;
  if (EmsCall(0x43, regs) != StatusOk) return 0xFFFF;
  return regs.DX;
}

bool EmsRelease(uint16_t handle) {
  Registers regs;
  ClearRegisters(regs);
  regs.DX = handle;
  return EmsCall(0x45, regs) == StatusOk;
}

}  // namespace offsweep
