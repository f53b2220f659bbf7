#include "sweep/held_lengths.h"

#include "engine/engine.h"
#include "sweep/file_list_format.h"
#include "sweep/sweep_state.h"

namespace offsweep {

namespace {

bool Commit() {
  CommitStore(FileList);
  if (!LastOk) return false;
  Held.WrittenSinceCommit = false;
  ++Held.Commits;
  return true;
}

}  // namespace

void NoteDescriptionWritten() { Held.WrittenSinceCommit = true; }

bool HoldLengthByte(int32_t recNo, uint8_t length) {
  Held.Entries[Held.Count++] = HeldLength{recNo, length};
  return Held.Count < HeldLengthLimit || WriteHeldLengths();
}

bool WriteHeldLengths() {
  if (Held.Count == 0) return true;
  const size_t count = Held.Count;
  Held.Count = 0;
  if (!Commit()) return false;
  for (size_t i = 0; i < count; ++i) {
    const HeldLength& held = Held.Entries[i];
    Held.WrittenSinceCommit = true;
    WriteRecordBytes(FileList, held.RecNo, static_cast<int32_t>(DescriptionOffset), &held.Length,
                     1);
    if (!LastOk) return false;
  }
  return true;
}

bool FinishHeldLengths() {
  if (!WriteHeldLengths()) return false;
  return !Held.WrittenSinceCommit || Commit();
}

}  // namespace offsweep
