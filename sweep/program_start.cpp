/*
 * Starts the layers in a fixed order, the notes before the screen kit, then enters the run for
 * good.
 */
#include "sweep/program_start.h"

#include "engine/engine.h"
#include "platform/runtime/runtime.h"
#include "platform/screen/screen.h"
#include "sweep/program_run.h"
#include "sweep/stderr_notes.h"

namespace offsweep {

void StartAndRunProgram(const RunOptions& options) {
  StartRunTime();
  StartStderrNotes();
  StartScreenKit();
  StartEngineLayers();
  RunProgram(options);
}

}  // namespace offsweep
