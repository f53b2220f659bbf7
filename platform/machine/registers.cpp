/*
 * Zeroes the whole set first, because that also clears DS and ES.
 */
#include "platform/machine/registers.h"

namespace offsweep {

void ClearRegisters(Registers& regs) {
  regs = Registers{};
  regs.DS = ProgramDataSegment;
  regs.ES = ProgramDataSegment;
}

}  // namespace offsweep
