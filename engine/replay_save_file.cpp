// The replay of a pending save file at open: its loop over the blocks and what follows it.
#include "engine/engine_state.h"
#include "platform/little_endian.h"
#include "engine/pagebuffer.h"
#include "engine/savefile.h"
#include "engine/store.h"
#include "engine/storefile.h"

namespace offsweep {

namespace {

constexpr uint16_t LargestPageImageTag = MaxPageItems;

// Reads and replays blocks from offset 1 until the end block. Ends with success at the end
// block, with 10070 when the file ends first, or with the failing block's code.
void RunReplayLoop(StoreBlock& store, const ReplayLimits& limits) {
  ClearResult();
  ForgetStorePages(&store);
  SeekStoreFile(store.SaveFile, 0);
  if (!LastOk) return Fail(ResultReplayFailed);
  // Writing the header byte also moves the position to the first block.
  WriteStoreFile(store.SaveFile, &SaveHeaderByte, SaveEmptySize);
  if (!LastOk) return Fail(ResultReplayFailed);
  for (;;) {
    uint8_t tagBytes[2];
    ReadStoreFileExact(store.SaveFile, tagBytes, 2);
    if (!LastOk) return;
    uint16_t tag = LoadLe16(tagBytes);
    if (tag >= 1 && tag <= LargestPageImageTag) {
      ReplayPageImageBlock(store, tag, limits);
    } else if (tag == SaveTagHeader) {
      ReplayHeaderBlock(store);
    } else if (tag == SaveTagEnd) {
      return;
    } else {
      return Fail(ResultReplayFailed);
    }
    if (!LastOk) return;
  }
}

// After the end block: the data file's header (unless a store with SaveMode left it as it
// was) and the files made durable before the save file is given up.
void FinishReplay(StoreBlock& store) {
  KeyDescriptor& entry0 = *store.KeyTable[0];
  if (entry0.HeaderChanged || !store.SaveMode) {
    entry0.HeaderChanged = false;
    WriteHeader(store, 0, 0);
    if (LastOk) FlushDataFile(store);
    if (!LastOk) return Fail(ResultReplayFailed);
  }
  if (store.KeyCount > 0) {
    FlushStoreFile(store.IndexFile);
    if (!LastOk) return Fail(ResultReplayFailed);
  }
  EmptySaveFile(store);
}

// Whether the short read that ended the loop stopped at the save file's end. Only then was
// the file cut short; a read that came back short with bytes still behind it (a device
// failure that was ignored, a transfer the host cut) leaves blocks unread, which emptying the
// file would lose.
bool ReplayStoppedAtTheEnd(StoreFile& saveFile, int32_t saveFileSize) {
  ClearResult();
  const int32_t position = StoreFilePosition(saveFile);
  return LastOk && position == saveFileSize;
}

}  // namespace

void ReplaySaveFile(StoreBlock& store, int32_t saveFileSize) {
  ReplayLimits limits;
  limits.SaveFileSize = saveFileSize;
  for (int k = 1; k <= store.KeyCount && k <= MaxKeys; ++k) {
    limits.AllocatedAtStart[k] = store.KeyTable[k]->AllocatedCount;
  }
  // Only a mapping that this replay saved itself is given back here; a refused save (the
  // heap answers 255) leaves SavedMapping 0, so nothing is restored from an empty slot.
  bool restoreMapping = false;
  if (EmsInUse && SavedMapping == 0) {
    SaveCallersMapping();
    restoreMapping = SavedMapping != 0;
  }
  RunReplayLoop(store, limits);
  if (restoreMapping) {
    EmsRestoreMapping(SavedMapping);
    SavedMapping = 0;
  }

  if (LastResult == ResultOk) {
    FinishReplay(store);
  } else if (LastResult == ResultReadShort) {
    // A save file cut short is one whose writer stopped: what it holds is applied.
    if (!ReplayStoppedAtTheEnd(store.SaveFile, saveFileSize)) return Fail(ResultReplayFailed);
    ClearResult();
    EmptySaveFile(store);
  } else {
    Fail(ResultReplayFailed);
  }
}

}  // namespace offsweep
