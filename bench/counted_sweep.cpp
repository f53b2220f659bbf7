// The sweep as offsweep runs it, for the benchmark's counts of host calls: at exit the emulated
// DOS's counters are written to the file named on the command line, one "name value" a line.
//
//   offsweep-counted COUNTSFILE   (run in the store's directory, as offsweep)
#include <cstdio>
#include <cstdlib>

#include "platform/dos/emulated_dos.h"
#include "sweep/program_start.h"

using namespace offsweep;

namespace {

const char* CountsPath = nullptr;

void WriteCounts() {
  std::FILE* out = std::fopen(CountsPath, "w");
  if (out == nullptr) return;
  const DosCallCounts counts = GetDosCallCounts();
  std::fprintf(
      out,
      "dos %llu\nreads %llu\nwrites %llu\nsyncs %llu\nhints %llu\nprobes %llu\npeeks %llu\n"
      "filereads %llu\n",
      static_cast<unsigned long long>(counts.Calls),
      static_cast<unsigned long long>(counts.HostReads),
      static_cast<unsigned long long>(counts.HostWrites),
      static_cast<unsigned long long>(counts.HostSyncs),
      static_cast<unsigned long long>(counts.HostHints),
      static_cast<unsigned long long>(counts.HostProbes),
      static_cast<unsigned long long>(counts.HostPeeks),
      static_cast<unsigned long long>(counts.HostFileReads));
  std::fclose(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: offsweep-counted COUNTSFILE\n", stderr);
    return 2;
  }
  CountsPath = argv[1];
  // Halt ends the process with exit, after the program's own exit chain has run.
  std::atexit(WriteCounts);
  StartAndRunProgram(RunOptions{});
}
