/*
 * Orders the writes to the file list through one shared list in Sweep.Held: length bytes collect
 * there, a commit empties it, and the bytes are written after that commit.
 */
#include "sweep/held_lengths.h"

#include "engine/engine.h"
#include "filelist/file_list_format.h"
#include "sweep/sweep_state.h"

namespace offsweep {

namespace {

bool Commit() {
  CommitStore(Sweep.FileList);
  if (!Outcome.LastOk) return false;
  Sweep.Held.WrittenSinceCommit = false;
  ++Sweep.Held.Commits;
  return true;
}

}  // namespace

void NoteDescriptionWritten() { Sweep.Held.WrittenSinceCommit = true; }

bool HoldLengthByte(int32_t recNo, uint8_t length) {
  // The entry is stored before the count is tested, so Batch must lie between 1 and the array's
  // size.
  Sweep.Held.Entries[Sweep.Held.Count++] = HeldLength{recNo, length};
  return Sweep.Held.Count < Sweep.Held.Batch || WriteHeldLengths();
}

bool WriteHeldLengths() {
  if (Sweep.Held.Count == 0) return true;
  const size_t count = Sweep.Held.Count;
  Sweep.Held.Count = 0;
  if (!Commit()) return false;
  for (size_t i = 0; i < count; ++i) {
    const HeldLength& held = Sweep.Held.Entries[i];
    // Raised before the write, so that even a failed one counts as uncommitted.
    Sweep.Held.WrittenSinceCommit = true;
    WriteRecordBytes(Sweep.FileList, held.RecNo, static_cast<int32_t>(DescriptionOffset),
                     &held.Length, 1);
    if (!Outcome.LastOk) return false;
  }
  return true;
}

bool FinishHeldLengths() {
  if (!WriteHeldLengths()) return false;
  // Length bytes just written raise the flag again, hence this second commit.
  return !Sweep.Held.WrittenSinceCommit || Commit();
}

}  // namespace offsweep
