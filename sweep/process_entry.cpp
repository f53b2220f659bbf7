#include "sweep/process_entry.h"

#include <cstring>

#include "engine/engine.h"
#include "platform/runtime.h"
#include "sweep/status_lines.h"
#include "sweep/sweep_state.h"
#include "sweep/text_helpers.h"
#include "sweep/walk_tally.h"

namespace {

// Reopens AreaFile and reads the record of `areaNumber` (position areaNumber - 1). Returns
// whether the record was read; on false `record` holds zeros, never another area's bytes.
// A failure stays pending in the run time exactly as it arose, so that the engine's next file
// step still sees it (a drive that is not ready then stops the walk). Out of line: it runs once
// per area, and the per-entry path stays short.
[[gnu::noinline]] bool ReadAreaRecord(uint16_t areaNumber, FileAreaRecord& record) {
  record.fill(0);
  ResetFile(AreaFile, static_cast<uint16_t>(FileAreaRecordLength));
  SeekFile(AreaFile, static_cast<int32_t>(areaNumber) - 1);
  ReadFile(AreaFile, record.data());
  uint16_t pending = IOResult();
  if (pending == 0) return true;
  SetPendingIOResult(pending);
  record.fill(0);
  return false;
}

}  // namespace

void MarkOffline(FileListRecord& record) {
  // The description padded with spaces to its full 60 characters, in place.
  const size_t length = DescriptionOf(record).size();
  std::memset(record.data() + DescriptionOffset + 1 + length, ' ', DescriptionCapacity - length);
  record[DescriptionOffset] = static_cast<uint8_t>(DescriptionCapacity);
  std::memcpy(record.data() + OfflineMarkOffset, OfflineMark.data(), OfflineMark.size());
}

// Flattened, as WalkStep is: the record write and the DOS calls under it compile into this
// function.
[[gnu::flatten]] void ProcessEntry(const FileListRecord& entry) {
  uint16_t area = AreaNumberOf(entry);
  TallyWalked(area);
  if (area < PrevArea) KeepWalking = false;

  if (CompareText(PrevName.View(), FileNameOf(entry)) == 1) return TallyRepeat();

  if (area > PrevArea) {
    FileAreaRecord areaRecord;
    bool read = ReadAreaRecord(area, areaRecord);
    WriteAreaLines(area, read ? AreaNameOf(areaRecord) : UnknownAreaName);
  }
  PrevArea = area;

  // An entry to be marked is marked in its own copy, so the caller's record stays as it was
  // read; an entry written back unchanged goes out from the caller's record, the same bytes
  // without a copy of 2339 bytes per entry.
  const FileListRecord* written = &entry;
  if (HasAllBits(FlagsOf(entry), OfflineBit)) {
    WriteBuffer = entry;
    MarkOffline(WriteBuffer);
    written = &WriteBuffer;
    TallyMarked(entry, WriteBuffer);
  }
  WriteProcessingLine(FileNameOf(*written));
  if (DryRun) return;  // the store is open read-only: the entry stays as it is
  WriteRecord(FileList, CurrentRecNo, written->data(), written->size(), false);
}
