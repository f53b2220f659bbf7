// One step of the walk along WalkKey.
#pragma once

namespace offsweep {

// StepKey to the next entry (CurrentRecNo, CurrentKeyText), then ReadRecord of it into
// ReadBuffer. Returns LastOk: false after a failed StepKey (ReadBuffer keeps the previous
// entry; 10250 at the end of the key) or a failed read.
bool WalkStep();

}  // namespace offsweep
