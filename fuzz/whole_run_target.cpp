// Fuzz target: the whole program on four host files taken from raw input bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz/host_files.h"
#include "fuzz/program_host.h"

using namespace offsweep;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::HostFiles before = fuzz::SplitHostFiles(data, size);
  const fuzz::ProgramOutcome outcome = fuzz::RunProgramOn(before);
  fuzz::CheckSweepRules(before, outcome);
  return 0;
}
