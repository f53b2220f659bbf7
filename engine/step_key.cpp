// Moving a key's cursor to the next entry in order.
#include <cstring>

#include "engine/engine_state.h"
#include "engine/navigation.h"
#include "engine/pagebuffer.h"
#include "engine/read_ahead.h"

// Walks a key's B-tree in order, one entry per call, with Path as a stack of pages and Depth as
// its height. A rewind sets Depth to 0, so the next step starts from the root. A step goes down to
// the leftmost entry after the cursor, or climbs until a page has an item left.
void RewindKeyWork(StoreBlock& store, uint16_t k) {
  KeyDescriptor& key = *store.KeyTable[k];
  key.Depth = 0;
  key.CursorValid = true;
}

void StepKeyWork(StoreBlock& store, uint16_t k, int32_t& recNo, KeyText& text) {
  KeyDescriptor& key = *store.KeyTable[k];
  if (!key.CursorValid) {
    if (!key.ResumeByKey) {
      Fail(ResultNoPosition);
      return;
    }
    LocateKey(store, k, recNo, text);
    if (LastResult != 0) return;
    ClearResult();
  }
  // Stays false until the step completes, so that an early return leaves no half-moved path marked
  // as valid.
  key.CursorValid = false;

  // The subtree after the entry at the cursor (the whole key from the start).
  const uint8_t* frame = nullptr;
  int32_t below = key.RootPage;
  if (key.Depth > 0) {
    const PathEntry& at = key.Path[key.Depth];
    frame = FetchPage(&store, at.PageNo, k);
    if (frame == nullptr) return;
    if (at.Index < 1 || at.Index > FrameItemCount(frame)) {
      Fail(ResultDamagedIndex);
      return;
    }
    below = FrameItemChild(frame, at.Index);
  }

  while (below != 0) {
    if (!MayDescendInto(key, below)) return;
    ++key.Depth;
    key.Path[key.Depth].PageNo = below;
    key.Path[key.Depth].Index = 0;
    frame = FetchPage(&store, below, k);
    if (frame == nullptr) return;
    below = FrameLeftChild(frame);
  }

  if (key.Depth > 0) {
    // Index counts the items passed: a leaf at 3 of 3 under a parent at Index 1 yields the
    // parent's item 2.
    while (key.Depth > 1 && key.Path[key.Depth].Index == FrameItemCount(frame)) {
      --key.Depth;
      frame = FetchPage(&store, key.Path[key.Depth].PageNo, k);
      if (frame == nullptr) return;
    }
    PathEntry& at = key.Path[key.Depth];
    if (at.Index < FrameItemCount(frame)) {
      int next = at.Index + 1;
      const uint8_t* item = CheckedItemKey(frame, next, key);
      if (item == nullptr) return;
      at.Index = static_cast<uint8_t>(next);
      text.Length = item[0];
      std::memcpy(text.Chars, item + 1, item[0]);
      recNo = FrameItemRecNo(frame, next);
    } else {
      key.Depth = 0;
    }
  }

  // Depth 0 with a valid cursor equals a rewind, so the step after the end starts over.
  if (key.Depth == 0) Fail(ResultEndOfKey);
  key.CursorValid = true;
  if (key.Depth > 0) ReadAheadAfterStep(store, k, recNo);
}
