// The work on one entry of the walk: notice a change of area and show it, show its name, and
// mark the entry off line when its flag says so, writing its description back in place when
// that changed it.
#pragma once

#include "filelist/file_list_record.h"
#include "filelist/offline_mark.h"

namespace offsweep {

// Handles `entry` (not changed: its copy in WriteBuffer is marked) at CurrentRecNo, judged by
// TakeEntry on Walk: the walk ends after it when its area fell (not on the first pass); it is
// skipped when its name is the one read before; otherwise shows a higher area on rows 24/25,
// shows row 23 and, when it is off line, marks it and writes the bytes of its description
// that the mark changed back with WriteRecordBytes, characters first, length byte last (an
// entry on line or marked before is not written). On a failed write LastOk is false (row 23
// is written).
// Each entry is counted in Tally; in a dry run nothing is written back. With a journal the
// marked entry waits in the journal's batch (journal_batch.h), which writes it back later.
void ProcessEntry(const FileListRecord& entry);

// Writes back what marking changed in the description field of the entry at
// Sweep.CurrentRecNo (`before` as read, `after` marked; they differ). On a failed write LastOk
// is false.
void WriteBackDescription(const FileListRecord& before, const FileListRecord& after);

}  // namespace offsweep
