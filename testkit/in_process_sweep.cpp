/*
 * Runs the program inside the test process, with a throwing HaltTerminate hook that carries the
 * exit code back to the caller.
 */
#include "testkit/in_process_sweep.h"

#include "engine/engine.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"
#include "sweep/program_run.h"

namespace testkit {

namespace {

struct HaltSignal {
  int Code;
};

void ThrowHalt(int code) { throw HaltSignal{code}; }

}  // namespace

int RunSweepInProcess(uint32_t heapCapacity, const offsweep::RunOptions& options) {
  auto keptTerminate = offsweep::RunTime.HaltTerminate;
  offsweep::RunTime.HaltTerminate = ThrowHalt;
  offsweep::StartRunTime();
  offsweep::SetHeapCapacity(heapCapacity);
  offsweep::StartEngineLayers();
  // Stays -1 when RunProgram returns without a halt.
  int code = -1;
  try {
    offsweep::RunProgram(options);
  } catch (const HaltSignal& halt) {
    code = halt.Code;
  }
  // The earlier hook goes back, so a later halt does not throw with nobody to catch it.
  offsweep::RunTime.HaltTerminate = keptTerminate;
  return code;
}

}  // namespace testkit
