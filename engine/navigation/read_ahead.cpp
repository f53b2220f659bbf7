// The look-ahead's cursor and the hints it makes. See read_ahead.h for what it promises.
#include "engine/navigation/read_ahead.h"

#include <algorithm>

#include "engine/engine_state.h"
#include "engine/file/storefile.h"
#include "engine/pagebuffer/pagebuffer.h"
#include "engine/store/store.h"
#include "platform/base/little_endian.h"
#include "platform/dos/host_read_ahead.h"

namespace offsweep {

namespace {

// Where record `recNo` lies, or -1 when no file can hold it (the walk's own read refuses it).
int32_t RecordPosition(const StoreBlock& store, int32_t recNo) {
  const int32_t length = store.KeyTable[0]->PageLength;
  return PositionInRange(recNo, length, 0, length);
}

void HintRecord(const StoreBlock& store, int32_t recNo, int32_t count) {
  const int32_t position = RecordPosition(store, recNo);
  if (recNo < 1 || position <= 0) return;
  HintHostRead(store.DataFile.Handle, position,
               static_cast<int64_t>(store.KeyTable[0]->PageLength) * count);
}

// The child pages of `level` from item `from` on (0: its LeftChild first): the pages the
// look-ahead will descend into, told of before it reads them.
void HintChildPages(const StoreBlock& store, uint16_t k, const AheadLevel& level, int from) {
  const int32_t length = store.KeyTable[k]->PageLength;
  for (int i = from; i <= level.ItemCount; ++i) {
    const int32_t child = i == 0 ? level.LeftChild : level.Child[i - 1];
    if (child < 1) continue;
    const int32_t position =
        PositionInRange(child, store.RowLength, store.KeyTable[k]->ColumnOffset, length);
    if (position > 0) HintHostRead(store.IndexFile.Handle, position, length);
  }
}

// Reads page `pageNo` of key k into `level`; false when it cannot be read whole or does not
// hold a page (the walk's own fetch of it then reports what is wrong).
bool LoadLevel(const StoreBlock& store, uint16_t k, int32_t pageNo, AheadLevel& level) {
  const KeyDescriptor& key = *store.KeyTable[k];
  const int32_t position =
      PositionInRange(pageNo, store.RowLength, key.ColumnOffset, key.PageLength);
  if (pageNo < 1 || position < 0) return false;
  if (key.PageLength < PageHeadLength || key.PageLength > FrameBackLinkOffset ||
      key.KeyLength > MaxKeyLength) {
    return false;
  }
  uint8_t image[FrameBackLinkOffset];  // the page as the file holds it
  const long got =
      PeekHostFile(store.IndexFile.Handle, position, image, static_cast<size_t>(key.PageLength));
  if (got != key.PageLength) return false;
  const int count = LoadLe16(image + PageItemCountAt);
  if (count > MaxPageItems || PackedPageLength(count, key.KeyLength) > key.PageLength) return false;
  level.PageNo = pageNo;
  level.Index = 0;
  level.ItemCount = count;
  level.LeftChild = LoadLe32(image + PageLeftChildAt);
  for (int i = 0; i < count; ++i) {
    const uint8_t* item = image + PackedItemOffset(i + 1, key.KeyLength);
    level.RecNo[i] = LoadLe32(item + ItemRecNoAt);
    level.Child[i] = LoadLe32(item + ItemChildAt);
  }
  return true;
}

bool OnPath(int32_t pageNo) {
  for (int d = 1; d <= Engine.ReadAhead.Depth; ++d) {
    if (Engine.ReadAhead.Levels[d].PageNo == pageNo) return true;
  }
  return false;
}

// Descends into `pageNo` below the deepest level. Links that lead back onto the path or
// deeper than a path can hold exist only in a damaged index.
bool Descend(const StoreBlock& store, uint16_t k, int32_t pageNo) {
  if (Engine.ReadAhead.Depth >= MaxPathDepth || OnPath(pageNo)) return false;
  AheadLevel& level = Engine.ReadAhead.Levels[Engine.ReadAhead.Depth + 1];
  if (!LoadLevel(store, k, pageNo, level)) return false;
  ++Engine.ReadAhead.Depth;
  // The index pages too are told of only while the records are not found in the cache.
  if (Engine.ReadAhead.CachedBatches == 0) HintChildPages(store, k, level, 0);
  return true;
}

// The next entry after the look-ahead's cursor, in key order, as StepKey finds it.
bool NextEntry(const StoreBlock& store, uint16_t k, int32_t& recNo) {
  if (Engine.ReadAhead.Finished || Engine.ReadAhead.Depth == 0) return false;
  const AheadLevel& at = Engine.ReadAhead.Levels[Engine.ReadAhead.Depth];
  int32_t below = at.Index >= 1 ? at.Child[at.Index - 1] : at.LeftChild;
  while (below != 0) {
    if (!Descend(store, k, below)) {
      Engine.ReadAhead.Finished = true;
      return false;
    }
    below = Engine.ReadAhead.Levels[Engine.ReadAhead.Depth].LeftChild;
  }
  while (Engine.ReadAhead.Depth > 1 &&
         Engine.ReadAhead.Levels[Engine.ReadAhead.Depth].Index ==
             Engine.ReadAhead.Levels[Engine.ReadAhead.Depth].ItemCount) {
    --Engine.ReadAhead.Depth;
  }
  AheadLevel& level = Engine.ReadAhead.Levels[Engine.ReadAhead.Depth];
  if (level.Index >= level.ItemCount) {
    Engine.ReadAhead.Finished = true;
    return false;
  }
  recNo = level.RecNo[level.Index++];
  return true;
}

// Back to testing the cache only, once a window's worth of steps from now.
void Pause() {
  Engine.ReadAhead.Active = false;
  Engine.ReadAhead.QueueCount = 0;
  Engine.ReadAhead.StepsUntilTest = ReadAheadEntries;
}

// Puts the look-ahead's cursor on the walk's: the same pages, the same items passed.
void StartAtCursor(const StoreBlock& store, uint16_t k, const KeyDescriptor& key) {
  Engine.ReadAhead.Depth = 0;
  Engine.ReadAhead.QueueHead = 0;
  Engine.ReadAhead.QueueCount = 0;
  Engine.ReadAhead.CachedBatches = 0;
  Engine.ReadAhead.Finished = false;
  Engine.ReadAhead.Active = false;
  for (int d = 1; d <= key.Depth; ++d) {
    AheadLevel& level = Engine.ReadAhead.Levels[d];
    if (OnPath(key.Path[d].PageNo) || !LoadLevel(store, k, key.Path[d].PageNo, level) ||
        key.Path[d].Index > level.ItemCount) {
      return Pause();
    }
    level.Index = key.Path[d].Index;
    Engine.ReadAhead.Depth = d;
    HintChildPages(store, k, level, level.Index);
  }
  Engine.ReadAhead.Active = true;
}

// Whether a batch's records seem to be in the cache: four of them spread over it are.
bool BatchInCache(const StoreBlock& store, const int32_t* batch, int n) {
  for (int sample = 0; sample < 4; ++sample) {
    const int32_t recNo = batch[sample * n / 4];
    if (!IsInHostCache(store.DataFile.Handle, RecordPosition(store, recNo))) return false;
  }
  return true;
}

// Tells the host of a batch's records in position order, records near each other in one hint.
// Record numbers are compared as 64-bit numbers, so that the largest one has no overflow.
void HintBatch(const StoreBlock& store, const int32_t* batch, int n) {
  int32_t sorted[ReadAheadBatch];
  n = static_cast<int>(std::copy_if(batch, batch + n, sorted, [](int32_t r) { return r >= 1; }) -
                       sorted);
  std::sort(sorted, sorted + n);
  for (int i = 0; i < n;) {
    int64_t last = sorted[i];
    int j = i + 1;
    while (j < n && int64_t{sorted[j]} - last <= NearbyRecordGap + 1) last = sorted[j++];
    HintRecord(store, sorted[i], static_cast<int32_t>(last - sorted[i] + 1));
    i = j;
  }
}

// Has the host read the store's files whole when they fit: the index file when it holds more
// than the page buffer can (a smaller one is soon read into the buffer anyway), then the data
// file. True when the data file was read, so that the walk's records come from the cache.
bool BringStoreIn(const StoreBlock& store) {
  const int64_t spare = HostMemoryToSpare();
  if (spare <= 0) return false;
  int64_t budget = spare / WholeFileMarginDivisor;
  const int64_t dataLength = HostFileLength(store.DataFile.Handle);
  const int64_t indexLength = HostFileLength(store.IndexFile.Handle);
  const int64_t pageBufferBytes = int64_t{Engine.SlotCount} * store.RowLength;
  if (indexLength > pageBufferBytes && indexLength <= budget &&
      BringHostFileIn(store.IndexFile.Handle, indexLength)) {
    budget -= indexLength;
  }
  return dataLength > 0 && dataLength <= budget &&
         BringHostFileIn(store.DataFile.Handle, dataLength);
}

// Takes entries until the queue is full, a batch at a time, and tells the host of every
// record taken: a hint costs far less than one record that the walk has to wait for, and a
// cold walk that has read half the file finds half of all records next to one it read, so
// testing each record first would cost as much and help less. The tests only tell a cold
// walk from a warm one: a queue's worth of batches found in the cache in a row stops the
// look-ahead, since the walk is reading from the cache.
void TopUp(const StoreBlock& store, uint16_t k) {
  while (Engine.ReadAhead.QueueCount < ReadAheadEntries) {
    int32_t batch[ReadAheadBatch];
    int n = 0;
    while (n < ReadAheadBatch && Engine.ReadAhead.QueueCount + n < ReadAheadEntries &&
           NextEntry(store, k, batch[n])) {
      ++n;
    }
    if (n == 0) return;
    for (int i = 0; i < n; ++i) {
      Engine.ReadAhead.Queue[(Engine.ReadAhead.QueueHead + Engine.ReadAhead.QueueCount + i) %
                             ReadAheadEntries] = batch[i];
    }
    Engine.ReadAhead.QueueCount += n;
    const bool cached = BatchInCache(store, batch, n);
    HintBatch(store, batch, n);
    if (!cached) {
      Engine.ReadAhead.CachedBatches = 0;
    } else if (++Engine.ReadAhead.CachedBatches * ReadAheadBatch >= ReadAheadEntries) {
      return Pause();
    }
  }
}

}  // namespace

// Issued from the key's step because only navigation knows which entries come next (the
// cursor's path and the pages under it); the caller sees one entry at a time, and the file
// layer knows nothing of keys. The hints go below the DOS layer, to the host, so that the
// engine's DOS calls and their order are the same as without them.
void ReadAheadAfterStep(const StoreBlock& store, uint16_t k, int32_t recNo) {
  const KeyDescriptor& key = *store.KeyTable[k];
  if (key.Depth < 1 || key.Depth > MaxPathDepth) return;
  if (Engine.ReadAhead.Store != &store || Engine.ReadAhead.Key != k) {
    Engine.ReadAhead.Store = &store;
    Engine.ReadAhead.Key = k;
    Engine.ReadAhead.Active = false;
    Engine.ReadAhead.StepsUntilTest = 0;
  }
  if (!Engine.ReadAhead.Active) {
    // A cache test costs about what the read of a record from the cache costs, so a walk
    // from the cache tests only once a window: whether the record it is about to read is
    // there. A cold walk thus reads at most a window of records before it is helped.
    if (Engine.ReadAhead.StepsUntilTest-- > 0) return;
    Engine.ReadAhead.StepsUntilTest = ReadAheadEntries;
    if (IsInHostCache(store.DataFile.Handle, RecordPosition(store, recNo))) return;
    if (Engine.ReadAhead.WholeFilesTried != &store) {
      Engine.ReadAhead.WholeFilesTried = &store;
      // Read whole, the files are in the cache: the look-ahead goes on testing once a window,
      // and tells of records only if the host lets them go again.
      if (BringStoreIn(store)) return;
    }
    // Working out what to hint costs reads of index pages: only for a host that takes hints.
    if (!HostTakesReadHints()) return;
    StartAtCursor(store, k, key);
    if (!Engine.ReadAhead.Active) return;
  } else if (Engine.ReadAhead.QueueCount > 0 &&
             Engine.ReadAhead.Queue[Engine.ReadAhead.QueueHead] == recNo) {
    Engine.ReadAhead.QueueHead = (Engine.ReadAhead.QueueHead + 1) % ReadAheadEntries;
    --Engine.ReadAhead.QueueCount;
  } else if (Engine.ReadAhead.Finished && Engine.ReadAhead.QueueCount == 0) {
    // The look-ahead gave up on a page that the walk has now passed: it tries again a
    // window later, not at every step.
    return Pause();
  } else {
    // The walk has gone elsewhere (a rewind, a search): the look-ahead follows it.
    StartAtCursor(store, k, key);
    if (!Engine.ReadAhead.Active) return;
  }
  if (Engine.ReadAhead.QueueCount <= ReadAheadEntries - ReadAheadBatch) TopUp(store, k);
}

void ForgetReadAhead(const StoreBlock* store) {
  if (Engine.ReadAhead.WholeFilesTried == store) Engine.ReadAhead.WholeFilesTried = nullptr;
  if (Engine.ReadAhead.Store != store) return;
  Engine.ReadAhead.Store = nullptr;
  Engine.ReadAhead.Active = false;
  Engine.ReadAhead.QueueCount = 0;
}

}  // namespace offsweep
