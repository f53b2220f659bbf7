#include "platform/dos/dos_service_table.h"

#include "platform/dos/emulated_dos.h"

namespace offsweep {

namespace {

void DefaultSoftwareInterrupt(uint8_t number, Registers& regs) {
  if (number == 0x21) {
    EmulatedDosCall(regs);
  } else {
    RaiseInterrupt(number, regs);
  }
}

DosVersionNumber DefaultDosVersion() {
  Registers regs;
  ClearRegisters(regs);
  regs.AX = 0x3000;
  EmulatedDosCall(regs);
  // Function 30h cannot fail on DOS; an injected failure reads as no version at all (0.00)
  // rather than as its error code.
  if (CarrySet(regs)) return DosVersionNumber{0, 0};
  return DosVersionNumber{LowByte(regs.AX), HighByte(regs.AX)};
}

InterruptVector DefaultGetVector(uint8_t number) {
  Registers regs;
  ClearRegisters(regs);
  regs.AX = static_cast<uint16_t>(0x3500 | number);
  EmulatedDosCall(regs);
  InterruptVector vector;
  if (!CarrySet(regs)) {
    vector.Address = FarPointer{regs.ES, regs.BX};
    vector.Handler = regs.Handler;
  }
  return vector;
}

void DefaultSetVector(uint8_t number, InterruptVector vector) {
  Registers regs;
  ClearRegisters(regs);
  regs.AX = static_cast<uint16_t>(0x2500 | number);
  regs.DS = vector.Address.Segment;
  regs.DX = vector.Address.Offset;
  regs.Handler = vector.Handler;
  EmulatedDosCall(regs);
}

constexpr DosServiceTable DefaultServiceTable = {
    EmulatedDosCall,  DefaultSoftwareInterrupt, DefaultDosVersion,
    DefaultGetVector, DefaultSetVector,
};

}  // namespace

// Constant-initialised, so that code running before InstallDefaultServiceTable finds the
// default entries in place.
DosServiceTable ServiceTable = DefaultServiceTable;

void InstallDefaultServiceTable() { ServiceTable = DefaultServiceTable; }

}  // namespace offsweep
