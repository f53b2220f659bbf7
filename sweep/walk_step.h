// One step of the walk along WalkKey.
#pragma once

namespace offsweep {

// StepKey to the next entry (CurrentRecNo, CurrentKeyText), then ReadRecordBytes of its first
// EntryReadLength bytes into ReadBuffer (the rest of ReadBuffer is not used). Returns LastOk:
// false after a failed StepKey (ReadBuffer keeps the previous entry; 10250 at the end of the
// key) or a failed read (10070 also for an entry the end of the file cuts short).
bool WalkStep();

}  // namespace offsweep
