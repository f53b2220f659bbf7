/*
 * Resets a register set, then puts ProgramDataSegment in DS and ES.
 */
#include "platform/registers.h"

void ClearRegisters(Registers& regs) {
  regs = Registers{};
  regs.DS = ProgramDataSegment;
  regs.ES = ProgramDataSegment;
}
