#include "sweep/program_start.h"

#include "ems/ems_heap.h"
#include "engine/engine_state.h"
#include "platform/dos_service_table.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "sweep/program_run.h"

void StartAndRunProgram() {
  StartRunTime();
  StartScreenKit();
  InstallDefaultServiceTable();
  StartEmsHeap();
  StartEngine();
  RunProgram();
}
