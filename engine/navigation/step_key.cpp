// Moving a key's cursor to the next entry in order.
#include <cstring>

#include "engine/engine_state.h"
#include "engine/navigation/navigation.h"
#include "engine/navigation/read_ahead.h"
#include "engine/pagebuffer/pagebuffer.h"

namespace offsweep {

namespace {

// Whether the item (its key: length byte, then text) comes strictly after the entry handed out
// last; false with 10260 when it does not, which only a damaged tree can make happen.
bool ComesAfterHandedOut(const KeyDescriptor& key, const uint8_t* item, int32_t itemRecNo) {
  if (!key.HandedOut) return true;
  const KeyText& last = key.HandedOutText;
  if (CompareKeyBytes(item + 1, item[0], reinterpret_cast<const uint8_t*>(last.Chars),
                      TextLength(last), itemRecNo, key.HandedOutRecNo, key.AllowDuplicates) > 0) {
    return true;
  }
  Fail(ResultDamagedIndex);
  return false;
}

}  // namespace

void RewindKeyWork(StoreBlock& store, uint16_t k) {
  KeyDescriptor& key = *store.KeyTable[k];
  key.Depth = 0;
  key.CursorValid = true;
  key.HandedOut = false;
}

void StepKeyWork(StoreBlock& store, uint16_t k, int32_t& recNo, KeyText& text) {
  KeyDescriptor& key = *store.KeyTable[k];
  if (!key.CursorValid) {
    if (!key.ResumeByKey) {
      Fail(ResultNoPosition);
      return;
    }
    // Found or not, the step goes on from the cursor the search has set.
    LocateKey(store, k, recNo, text);
    if (!Outcome.LastOk) return;
    // The entry after a located place comes after the pair searched for: the order starts
    // over from that pair, so resuming after a failure cannot lead back either.
    key.HandedOut = true;
    key.HandedOutRecNo = recNo;
    key.HandedOutText = text;
  }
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
      int32_t itemRecNo = FrameItemRecNo(frame, next);
      if (!ComesAfterHandedOut(key, item, itemRecNo)) return;
      at.Index = static_cast<uint8_t>(next);
      text.Length = item[0];
      std::memcpy(text.Chars, item + 1, item[0]);
      recNo = itemRecNo;
      key.HandedOut = true;
      key.HandedOutRecNo = itemRecNo;
      key.HandedOutText = text;
    } else {
      key.Depth = 0;
    }
  }

  if (key.Depth == 0) {
    key.HandedOut = false;
    Fail(ResultEndOfKey);
  }
  key.CursorValid = true;
  if (key.Depth > 0) ReadAheadAfterStep(store, k, recNo);
}

}  // namespace offsweep
