#include "sweep/process_entry.h"

#include <cstring>

#include "engine/engine.h"
#include "platform/runtime.h"
#include "sweep/status_lines.h"
#include "sweep/sweep_state.h"
#include "sweep/text_helpers.h"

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
  if (area < PrevArea) KeepWalking = false;

  if (CompareText(PrevName.View(), FileNameOf(entry)) == 1) return;

  if (area > PrevArea) {
    FileAreaRecord areaRecord;
    bool read = ReadAreaRecord(area, areaRecord);
    WriteAreaLines(area, read ? AreaNameOf(areaRecord) : UnknownAreaName);
  }
  PrevArea = area;

  // Only an entry that marking changes is written back. One that is on line, or marked
  // already, keeps its bytes on disk: writing the copy read a moment ago would only dirty the
  // page cache (a whole store's worth on a store swept before) and could put back an older
  // copy over a change the host made meanwhile. The mark touches only the description field,
  // so comparing that field tells whether the record changed. Row 23 shows every processed
  // entry either way.
  WriteProcessingLine(FileNameOf(entry));
  if (!HasAllBits(FlagsOf(entry), OfflineBit)) return;
  WriteBuffer = entry;
  MarkOffline(WriteBuffer);
  constexpr size_t FieldLength = DescriptionCapacity + 1;
  if (std::memcmp(WriteBuffer.data() + DescriptionOffset, entry.data() + DescriptionOffset,
                  FieldLength) == 0) {
    return;
  }
  WriteRecord(FileList, CurrentRecNo, WriteBuffer.data(), WriteBuffer.size(), false);
}
