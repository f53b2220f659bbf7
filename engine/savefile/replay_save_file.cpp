// The replay of a pending save file at open: its loop over the blocks and what follows it.
#include "engine/engine_state.h"
#include "engine/file/storefile.h"
#include "engine/pagebuffer/pagebuffer.h"
#include "engine/savefile/savefile.h"
#include "engine/store/store.h"
#include "platform/base/little_endian.h"

namespace offsweep {

namespace {

constexpr uint16_t LargestPageImageTag = MaxPageItems;

// Reads and replays blocks from offset 1 until the end block. Returns 0 at the end block,
// 10070 when the file ends first, or the failing block's code (10180 when the file cannot be
// rewound to its first block).
[[nodiscard]] uint16_t RunReplayLoop(StoreBlock& store, const ReplayLimits& limits) {
  ForgetStorePages(&store);
  // The first block follows the header byte, which is passed over, not rewritten: a replay
  // that fails leaves the save file as it found it, bytes and time stamp.
  if (!SeekStoreFile(store.SaveFile, SaveEmptySize)) return ResultReplayFailed;
  for (;;) {
    uint8_t tagBytes[2];
    if (!ReadStoreFileExact(store.SaveFile, tagBytes, 2)) return Outcome.LastResult;
    uint16_t tag = LoadLe16(tagBytes);
    bool replayed = false;
    if (tag >= 1 && tag <= LargestPageImageTag) {
      replayed = ReplayPageImageBlock(store, tag, limits);
    } else if (tag == SaveTagHeader) {
      replayed = ReplayHeaderBlock(store);
    } else if (tag == SaveTagEnd) {
      return ResultOk;
    } else {
      return ResultReplayFailed;
    }
    if (!replayed) return Outcome.LastResult;
  }
}

// After the end block: the data file's header (unless a store with SaveMode left it as it
// was) and the files made durable before the save file is given up.
[[nodiscard]] bool FinishReplay(StoreBlock& store) {
  KeyDescriptor& entry0 = *store.KeyTable[0];
  if (entry0.HeaderChanged || !store.SaveMode) {
    entry0.HeaderChanged = false;
    if (!WriteHeader(store, 0, 0) || !FlushDataFile(store)) {
      Fail(ResultReplayFailed);
      return false;
    }
  }
  if (store.KeyCount > 0 && !CommitStoreFile(store.IndexFile)) {
    Fail(ResultReplayFailed);
    return false;
  }
  return EmptySaveFile(store);
}

// Whether the short read that ended the loop stopped at the save file's end. Only then was
// the file cut short; a read that came back short with bytes still behind it (a device
// failure that was ignored, a transfer the host cut) leaves blocks unread, which emptying the
// file would lose. A file of 0 bytes, without even its header byte, holds no block: its read
// starts past the end, and it is cut short as well.
bool ReplayStoppedAtTheEnd(StoreFile& saveFile, int32_t saveFileSize) {
  int32_t position = 0;
  return StoreFilePosition(saveFile, position) && position >= saveFileSize;
}

}  // namespace

bool ReplaySaveFile(StoreBlock& store, int32_t saveFileSize) {
  ReplayLimits limits;
  limits.SaveFileSize = saveFileSize;
  for (int k = 1; k <= store.KeyCount && k <= MaxKeys; ++k) {
    limits.AllocatedAtStart[k] = store.KeyTable[k]->AllocatedCount;
  }
  // Only a mapping that this replay saved itself is given back here; a refused save (the
  // heap answers 255) leaves Engine.SavedMapping 0, so nothing is restored from an empty slot.
  bool restoreMapping = false;
  if (Engine.EmsInUse && Engine.SavedMapping == 0) {
    SaveCallersMapping();
    restoreMapping = Engine.SavedMapping != 0;
  }
  const uint16_t ended = RunReplayLoop(store, limits);
  if (restoreMapping) {
    EmsRestoreMapping(Engine.SavedMapping);
    Engine.SavedMapping = 0;
  }

  if (ended == ResultOk) return FinishReplay(store);
  // A save file cut short is one whose writer stopped: what it holds is applied. The short
  // read is then no failure, and the replay goes on from a clean outcome.
  if (ended == ResultReadShort && ReplayStoppedAtTheEnd(store.SaveFile, saveFileSize)) {
    ClearResult();
    return EmptySaveFile(store);
  }
  Fail(ResultReplayFailed);
  return false;
}

// Emptying a save file after its replay: the header byte alone stays.
bool EmptySaveFile(StoreBlock& store) {
  // A flush that has to close and reopen the file leaves its position at 0; a store that keeps
  // its save file open goes on at its end.
  return WriteStoreFileAt(store.SaveFile, SaveEmptySize, 0, &SaveHeaderByte) &&
         FlushStoreFileAtEnd(store.SaveFile);
}

}  // namespace offsweep
