#include "sweep/walk_step.h"

#include "engine/engine.h"
#include "sweep/sweep_state.h"

namespace offsweep {

// Flattened: the step, the record read and the DOS calls under them compile as one function
// (the whole program is optimised at link time), so that a host read returns through two
// frames instead of six. Every host call empties the processor's return predictor, and each frame
// it returns through then costs a mispredicted return; what the walk reaches only rarely is
// kept out of line where it is defined. A sweep also runs 14-16% more instructions without it.
[[gnu::flatten]] bool WalkStep() {
  StepKey(Sweep.FileList, Sweep.WalkKey, Sweep.CurrentRecNo, Sweep.CurrentKeyText);
  if (Outcome.LastOk)
    ReadRecordBytes(Sweep.FileList, Sweep.CurrentRecNo, 0, Sweep.ReadBuffer.data(),
                    EntryReadLength);
  return Outcome.LastOk;
}

}  // namespace offsweep
