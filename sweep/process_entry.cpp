#include "sweep/process_entry.h"

#include "engine/engine.h"
#include "engine/result_codes.h"
#include "filelist/offline_mark.h"
#include "filelist/walk_rules.h"
#include "platform/runtime/runtime.h"
#include "sweep/journal_batch.h"
#include "sweep/status_lines.h"
#include "sweep/sweep_state.h"
#include "sweep/walk_tally.h"

namespace offsweep {

namespace {

// Reopens Sweep.AreaFile and reads the record of `areaNumber` (position areaNumber - 1). Returns
// whether the record was read; on false `record` holds zeros, never another area's bytes.
// A failure stays pending in the run time exactly as it arose, so that the engine's next file
// step still sees it (a drive that is not ready then stops the walk).
bool ReadAreaRecord(uint16_t areaNumber, FileAreaRecord& record) {
  record.fill(0);
  ResetFile(Sweep.AreaFile, static_cast<uint16_t>(FileAreaRecordLength));
  SeekFile(Sweep.AreaFile, static_cast<int32_t>(areaNumber) - 1);
  ReadFile(Sweep.AreaFile, record.data());
  uint16_t pending = IOResult();
  if (pending == 0) return true;
  SetPendingIOResult(pending);
  record.fill(0);
  return false;
}

// Whether the bytes from `first` to `end` of the entry at Sweep.CurrentRecNo lie in one 512-byte
// sector of the file. One write inside a sector reaches the disk whole or not at all; two
// writes may not, even into one sector: a layer below can keep the later and lose the earlier.
bool InOneSector(size_t first, size_t end) {
  constexpr int64_t SectorLength = 512;
  const int64_t record = int64_t{Sweep.CurrentRecNo} * static_cast<int64_t>(FileListRecordLength);
  return (record + static_cast<int64_t>(first)) / SectorLength ==
         (record + static_cast<int64_t>(end) - 1) / SectorLength;
}

// The record write of the entry in hand, with the DOS calls under it compiled into this one
// function (flattened) and kept out of line, so that the write's tree is compiled once for
// the writes of WriteBackDescription. A first sweep runs 6% more instructions with the calls
// left in place.
[[gnu::flatten, gnu::noinline]] void WriteEntryBytes(int32_t offset, const uint8_t* bytes,
                                                     size_t length) {
  WriteRecordBytes(Sweep.FileList, Sweep.CurrentRecNo, offset, bytes, length);
}

// Writes bytes [first, end) of the marked entry at Sweep.CurrentRecNo as one write.
bool WriteEntrySpan(const FileListRecord& after, size_t first, size_t end) {
  NoteDescriptionWritten();
  WriteEntryBytes(static_cast<int32_t>(first), after.data() + first, end - first);
  return Outcome.LastOk;
}

// After a write from the length byte on that came back short (a full disk), whose first bytes
// may be on disk with the new length among them: writes the old length byte back, so that the
// entry does not take in characters that never got there. The short write's failure stays
// the outcome, whatever the put-back gives.
void PutBackLengthAfterShortWrite(const FileListRecord& before) {
  if (Outcome.LastResult != ResultWriteShort) return;
  const EngineOutcome failure = Outcome;
  WriteEntryBytes(static_cast<int32_t>(DescriptionOffset), before.data() + DescriptionOffset, 1);
  Outcome = failure;
}

}  // namespace

// Writes back what marking changed in the description field of the entry at Sweep.CurrentRecNo
// (`before` as read, `after` marked; they differ). Every byte past the last changed character
// stays on disk as it is, which leaves fewer pages to write back and no older copy over a
// change the host made meanwhile. Until the new length byte is on disk the description keeps
// its old length, and marking keeps only characters that length covers, so a write cut short
// at any byte leaves an entry the next sweep marks exactly. A new length byte must never reach
// the disk without the characters it comes to cover, or the old bytes past the old length
// would stay in the description for good:
// - when the length byte and the changed characters lie in one sector, they go as one write
//   from the length byte to the last changed character (the unchanged ones between are
//   written as they were read);
// - otherwise the characters are written now and the length byte is held back (held_lengths.h)
//   until a commit has put them on disk.
void WriteBackDescription(const FileListRecord& before, const FileListRecord& after) {
  size_t first = DescriptionOffset + 1;
  size_t end = DescriptionOffset + DescriptionFieldLength;
  while (first < end && before[first] == after[first]) ++first;
  while (end > first && before[end - 1] == after[end - 1]) --end;
  const bool lengthChanged = before[DescriptionOffset] != after[DescriptionOffset];
  if (first == end) {
    WriteEntrySpan(after, DescriptionOffset, DescriptionOffset + 1);
    return;
  }
  if (lengthChanged && InOneSector(DescriptionOffset, end)) {
    if (!WriteEntrySpan(after, DescriptionOffset, end)) PutBackLengthAfterShortWrite(before);
    return;
  }
  if (!WriteEntrySpan(after, first, end) || !lengthChanged) return;
  HoldLengthByte(Sweep.CurrentRecNo, after[DescriptionOffset]);
}

// Not flattened as a whole: its tree holds the area change and the record write, which compile
// into many copies of the engine's write path and made each whole-program link take a minute.
// What an entry runs through every time is flattened where it lies instead (the row 23 write,
// the record write), which runs fewer instructions in either sweep than the whole did.
void ProcessEntry(const FileListRecord& entry) {
  const EntryVerdict verdict = TakeEntry(Sweep.Walk, entry);
  const uint16_t area = AreaNumberOf(entry);
  TallyWalked(area);
  if (verdict.PassedOver) return TallyRepeat();

  if (verdict.EntersArea) {
    FileAreaRecord areaRecord;
    bool read = ReadAreaRecord(area, areaRecord);
    WriteAreaLines(area, read ? AreaNameOf(areaRecord) : UnknownAreaName);
  }

  // Only an entry that marking changes is written back. One that is on line, or marked
  // already, keeps its bytes on disk: writing the copy read a moment ago would only dirty the
  // page cache (a whole store's worth on a store swept before) and could put back an older
  // copy over a change the host made meanwhile. Row 23 shows every processed entry either way.
  WriteProcessingLine(FileNameOf(entry));
  if (!verdict.MarksOffline) return;
  // Marking changes an entry exactly when it does not carry the mark yet (a description of
  // full length ending in the mark): one that does is left as it is, without a copy.
  if (CarriesOfflineMark(entry)) return TallyAlreadyMarked();
  Sweep.WriteBuffer = entry;
  MarkOffline(Sweep.WriteBuffer);
  TallyNewlyMarked(entry, Sweep.WriteBuffer);
  if (Sweep.DryRun) return;  // the store is open read-only: the entry stays as it is
  // With a journal the mark waits until the entry's line is on disk.
  if (Sweep.Journal.InUse) return JournalMark(entry);
  WriteBackDescription(entry, Sweep.WriteBuffer);
}

}  // namespace offsweep
