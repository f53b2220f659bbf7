#include "sweep/sweep_state.h"

namespace offsweep {

SweepState Sweep;

void ResetSweepState() { Sweep = SweepState{}; }

}  // namespace offsweep
