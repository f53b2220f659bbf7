// The program as main runs it: every part started in order, then the run.
#pragma once

// Starts the run time, the screen kit, the DOS service table, the EMS heap and the engine, then
// runs the program, which ends the process through Halt (exit code 0). Never returns.
[[noreturn]] void StartAndRunProgram();
