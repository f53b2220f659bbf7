// The whole program run in-process, for the sweep's tests and the fuzz harness: every part
// started as main starts them (the screen kit's renderer choice aside) and Halt turned into a
// return of its exit code.
#pragma once

#include <cstdint>

#include "sweep/run_options.h"

namespace testkit {

// Starts the run time (heap of `heapCapacity`), the engine and the layers under it, runs the
// program with `options` and returns its exit code once Halt has run the exit chain.
int RunSweepInProcess(uint32_t heapCapacity = 600000, const offsweep::RunOptions& options = {});

}  // namespace testkit
