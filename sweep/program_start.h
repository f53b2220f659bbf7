// The program as main runs it: every part started in order, then the run.
#pragma once

#include "sweep/run_options.h"

namespace offsweep {

// Starts the run time, the notes for standard error, the screen kit, the DOS service table,
// the EMS heap and the engine, then runs the program with `options`, which ends the process
// through Halt. Never returns.
[[noreturn]] void StartAndRunProgram(const RunOptions& options);

}  // namespace offsweep
