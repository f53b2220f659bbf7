// The whole-file read alone, as a cold sweep makes it: each file named is opened through the
// emulated DOS and brought into the host's cache whole (BringHostFileIn), in the order named.
// The benchmark times it against `cat` of the same files.
//
//   offsweep-bring-in FILE...   (DOS names, in the current directory)
#include <cstdio>

#include "platform/dos/emulated_dos.h"
#include "platform/dos/host_read_ahead.h"
#include "platform/machine/registers.h"

using namespace offsweep;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: offsweep-bring-in FILE...\n", stderr);
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    Registers regs = RegistersFor(0x3D);  // open, for reading
    regs.Pointer = argv[i];
    EmulatedDosCall(regs);
    if ((regs.Flags & CarryFlag) != 0) {
      std::fprintf(stderr, "cannot open %s\n", argv[i]);
      return 1;
    }
    if (!BringHostFileIn(regs.AX, HostFileLength(regs.AX))) {
      std::fprintf(stderr, "reading %s failed\n", argv[i]);
      return 1;
    }
  }
  return 0;
}
