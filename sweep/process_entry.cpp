#include "sweep/process_entry.h"

#include "engine/engine.h"
#include "platform/runtime.h"
#include "sweep/status_lines.h"
#include "sweep/sweep_state.h"
#include "sweep/walk_rules.h"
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

// Flattened, as WalkStep is: the record write and the DOS calls under it compile into this
// function.
[[gnu::flatten]] void ProcessEntry(const FileListRecord& entry) {
  const EntryVerdict verdict = JudgeEntry(PrevName.View(), PrevArea, entry);
  const uint16_t area = AreaNumberOf(entry);
  TallyWalked(area);
  if (verdict.AreaFell) KeepWalking = false;
  if (verdict.PassedOver) return TallyRepeat();

  if (verdict.EntersArea) {
    FileAreaRecord areaRecord;
    bool read = ReadAreaRecord(area, areaRecord);
    WriteAreaLines(area, read ? AreaNameOf(areaRecord) : UnknownAreaName);
  }
  PrevArea = area;

  // An entry to be marked is marked in its own copy, so the caller's record stays as it was
  // read; an entry written back unchanged goes out from the caller's record, the same bytes
  // without a copy of 2339 bytes per entry.
  const FileListRecord* written = &entry;
  if (verdict.MarksOffline) {
    WriteBuffer = entry;
    MarkOffline(WriteBuffer);
    written = &WriteBuffer;
    TallyMarked(entry, WriteBuffer);
  }
  WriteProcessingLine(FileNameOf(*written));
  if (DryRun) return;  // the store is open read-only: the entry stays as it is
  WriteRecord(FileList, CurrentRecNo, written->data(), written->size(), false);
}
