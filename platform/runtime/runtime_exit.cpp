// The chain of exit procedures and Halt. The chain is a single head pointer: each unit keeps
// the head it found and puts its own procedure there; when that procedure runs it puts the
// kept head back, so the units run in the reverse order of their start-up.
#include <cstdio>
#include <cstdlib>

#include "platform/runtime/runtime.h"

namespace offsweep {

RuntimeState RunTime;

void EndProcess(int code) {
  std::fflush(stdout);
  std::exit(code);
}

void RunExitProcedures() {
  // The head is cleared before the call, so a procedure that does not hand over ends the chain
  // instead of running again.
  while (RunTime.ExitProc != nullptr) {
    ExitProcedure next = RunTime.ExitProc;
    RunTime.ExitProc = nullptr;
    next();
  }
}

void Halt(int code) {
  RunExitProcedures();
  std::fflush(stdout);
  RunTime.HaltTerminate(code);
  // A replacement that returns would let the program run on past its end.
  std::abort();
}

}  // namespace offsweep
