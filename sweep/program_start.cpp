#include "sweep/program_start.h"

#include "ems/ems_heap.h"
#include "engine/engine_state.h"
#include "platform/dos_service_table.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "sweep/program_run.h"
#include "sweep/stderr_notes.h"

namespace offsweep {

void StartAndRunProgram(const RunOptions& options) {
  StartRunTime();
  StartStderrNotes();
  StartScreenKit();
  InstallDefaultServiceTable();
  StartEmsHeap();
  StartEngine();
  RunProgram(options);
}

}  // namespace offsweep
