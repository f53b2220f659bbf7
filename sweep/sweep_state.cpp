/*
 * Holds the program's single state record; a reset replaces everything but one kept procedure.
 */
#include "sweep/sweep_state.h"

namespace offsweep {

SweepState Sweep;

void ResetSweepState() {
  const ExitProcedure notesHandOver = Sweep.Notes.KeptExitProc;
  Sweep = SweepState{};
  Sweep.Notes.KeptExitProc = notesHandOver;
}

}  // namespace offsweep
