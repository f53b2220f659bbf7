#include "sweep/process_entry.h"

#include "engine/engine.h"
#include "platform/runtime/runtime.h"
#include "filelist/offline_mark.h"
#include "sweep/journal_batch.h"
#include "sweep/status_lines.h"
#include "sweep/sweep_state.h"
#include "filelist/walk_rules.h"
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
// sector of the file. The disk writes a sector whole, and the page cache writes back what a
// page holds at that moment, so two writes into one sector reach the disk in the order they
// were made, or the later not at all.
bool InOneSector(size_t first, size_t end) {
  constexpr int64_t SectorLength = 512;
  const int64_t record = int64_t{Sweep.CurrentRecNo} * static_cast<int64_t>(FileListRecordLength);
  return (record + static_cast<int64_t>(first)) / SectorLength ==
         (record + static_cast<int64_t>(end) - 1) / SectorLength;
}

// The record write of the entry in hand, with the DOS calls under it compiled into this one
// function (flattened) and kept out of line, so that the write's tree is compiled once for
// the two writes of WriteBackDescription. A first sweep runs 6% more instructions with the calls
// left in place.
[[gnu::flatten, gnu::noinline]] void WriteEntryBytes(int32_t offset, const uint8_t* bytes,
                                                     size_t length) {
  WriteRecordBytes(Sweep.FileList, Sweep.CurrentRecNo, offset, bytes, length);
}

}  // namespace

// Writes back what marking changed in the description field of the entry at Sweep.CurrentRecNo
// (`before` as read, `after` marked; they differ): the changed characters first, then the
// length byte if it changed. Every other byte of the entry stays on disk as it is, which
// leaves fewer pages to write back and no older copy over a change the host made meanwhile.
// Until the length byte is written the description keeps its old length, and marking keeps
// only characters that length covers, so a write cut short at any byte leaves an entry that
// the next sweep marks exactly. A power cut can keep a later write and lose an earlier one
// unless both lie in one sector: a length byte in another sector than the characters it
// comes to cover is held back (held_lengths.h) until a commit has put them on disk.
void WriteBackDescription(const FileListRecord& before, const FileListRecord& after) {
  size_t first = DescriptionOffset + 1;
  size_t end = DescriptionOffset + DescriptionFieldLength;
  while (first < end && before[first] == after[first]) ++first;
  while (end > first && before[end - 1] == after[end - 1]) --end;
  if (first < end) {
    NoteDescriptionWritten();
    WriteEntryBytes(static_cast<int32_t>(first), after.data() + first, end - first);
    if (!Outcome.LastOk) return;
  }
  if (before[DescriptionOffset] == after[DescriptionOffset]) return;
  if (first < end && !InOneSector(DescriptionOffset, end)) {
    HoldLengthByte(Sweep.CurrentRecNo, after[DescriptionOffset]);
    return;
  }
  NoteDescriptionWritten();
  WriteEntryBytes(static_cast<int32_t>(DescriptionOffset), after.data() + DescriptionOffset, 1);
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
