#include "sweep/process_entry.h"

#include <cstring>
#include <string>

#include "engine/engine.h"
#include "platform/runtime.h"
#include "sweep/status_lines.h"
#include "sweep/sweep_state.h"
#include "sweep/text_helpers.h"

namespace {

// Reopens AreaFile and reads the record of `areaNumber` (position areaNumber - 1). Returns
// whether the record was read; on false `record` holds zeros, never another area's bytes.
// A failure stays pending in the run time exactly as it arose, so that the engine's next file
// step still sees it (a drive that is not ready then stops the walk).
bool ReadAreaRecord(uint16_t areaNumber, FileAreaRecord& record) {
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
  SetDescription(record, PadRight(DescriptionOf(record), static_cast<int>(DescriptionCapacity)));
  std::memcpy(record.data() + OfflineMarkOffset, OfflineMark.data(), OfflineMark.size());
}

void ProcessEntry(const FileListRecord& entry) {
  uint16_t area = AreaNumberOf(entry);
  if (area < PrevArea) KeepWalking = false;

  if (CompareText(PrevName.View(), FileNameOf(entry)) == 1) return;

  if (area > PrevArea) {
    FileAreaRecord areaRecord;
    bool read = ReadAreaRecord(area, areaRecord);
    WriteAreaLines(area, read ? AreaNameOf(areaRecord) : UnknownAreaName);
  }
  PrevArea = area;

  // The entry's own copy is the one written back, so the caller's record stays as it was read.
  WriteBuffer = entry;
  if (HasAllBits(FlagsOf(WriteBuffer), OfflineBit)) MarkOffline(WriteBuffer);
  WriteProcessingLine(FileNameOf(WriteBuffer));
  WriteRecord(FileList, CurrentRecNo, WriteBuffer.data(), WriteBuffer.size(), false);
}
