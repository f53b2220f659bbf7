// The program's entry: two informational options, then the start of every part in order
// and the run, which always ends with exit code 0.
#include <cstdio>
#include <cstring>

#include "sweep/program_start.h"

namespace {

constexpr const char* UsageText =
    "Usage: offsweep [--help | --version]\n"
    "\n"
    "Run it in the directory that holds ALLFILES.DAT and ALLFILES.IX, with FILEAREA.DAT in\n"
    "the parent directory. It walks the file list by area and name, marks the description of\n"
    "every off-line file with \"< OFFFLINE >\" and writes the entries it marks back in place.\n"
    "It takes no other arguments and reads no configuration. Back up the store first.\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(UsageText, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::puts("offsweep " OFFSWEEP_VERSION);
      return 0;
    }
  }

  StartAndRunProgram();
}
