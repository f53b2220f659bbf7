// The DOS service table: the replaceable entries through which the engine and the EMS driver
// interface reach the system. The default entries call the emulated DOS and the emulated
// interrupt vector table. A test may replace any entry to watch or fail calls; the emulated
// DOS's own fault injection (emulated_dos.h) also reaches the direct calls that bypass it.
#pragma once

#include <cstdint>

#include "platform/machine/interrupt_vectors.h"
#include "platform/machine/registers.h"

namespace offsweep {

struct DosVersionNumber {
  uint8_t Major = 5;
  uint8_t Minor = 0;
};

struct DosServiceTable {
  void (*DosCall)(Registers& regs);                            // interrupt 21h
  void (*SoftwareInterrupt)(uint8_t number, Registers& regs);  // any interrupt
  DosVersionNumber (*DosVersion)();                            // function 30h
  InterruptVector (*GetVector)(uint8_t number);                // function 35h
  void (*SetVector)(uint8_t number, InterruptVector vector);   // function 25h
};

extern DosServiceTable ServiceTable;

// Fills the table with the default entries (done at program start, and by tests to undo
// replacements).
void InstallDefaultServiceTable();

}  // namespace offsweep
