#include "sweep/walk_step.h"

#include "engine/engine.h"
#include "sweep/sweep_state.h"

bool WalkStep() {
  StepKey(FileList, WalkKey, CurrentRecNo, CurrentKeyText);
  if (LastOk) ReadRecord(FileList, CurrentRecNo, ReadBuffer.data(), ReadBuffer.size(), false);
  return LastOk;
}
