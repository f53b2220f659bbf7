#include "sweep/sweep_state.h"

SweepState Sweep;

void ResetSweepState() { Sweep = SweepState{}; }
