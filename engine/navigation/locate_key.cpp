// Finding the caller's place in a key again from a key text and record number.
#include "engine/engine_state.h"
#include "engine/navigation/navigation.h"
#include "engine/pagebuffer/pagebuffer.h"

namespace offsweep {

const uint8_t* CheckedItemKey(const uint8_t* frame, int i, const KeyDescriptor& key) {
  const uint8_t* item = FrameItemKey(frame, i);
  if (item[0] > key.KeyLength || item[0] > MaxKeyLength) {
    Fail(ResultDamagedIndex);
    return nullptr;
  }
  return item;
}

bool MayDescendInto(const KeyDescriptor& key, int32_t page) {
  bool onPath = false;
  for (int d = 1; d <= key.Depth && d <= MaxPathDepth; ++d)
    onPath = onPath || key.Path[d].PageNo == page;
  if (key.Depth >= MaxPathDepth || onPath) {
    Fail(ResultDamagedIndex);
    return false;
  }
  return true;
}

// Out of line: a walk needs it only when its cursor has to be found again; a sweep runs 1.5%
// more instructions with this inlined into its flattened step.
[[gnu::noinline]] bool LocateKey(StoreBlock& store, uint16_t k, int32_t& recNo,
                                 const KeyText& text) {
  KeyDescriptor& key = *store.KeyTable[k];
  key.CursorValid = false;
  key.Depth = 0;
  bool found = false;
  int32_t page = key.RootPage;
  const auto* wanted = reinterpret_cast<const uint8_t*>(text.Chars);
  int wantedLength = TextLength(text);

  while (page != 0 && !found) {
    if (!MayDescendInto(key, page)) return false;
    ++key.Depth;
    PathEntry& level = key.Path[key.Depth];
    level.PageNo = page;
    const uint8_t* frame = FetchPage(&store, page, k);
    if (frame == nullptr) return false;

    // A page without items (an emptied root) holds nothing to match: go on to its LeftChild.
    int count = FrameItemCount(frame);
    int lo = 1;
    int hi = count;
    int mid = 0;
    if (count > 0) {
      do {
        mid = (lo + hi) / 2;
        const uint8_t* item = CheckedItemKey(frame, mid, key);
        if (item == nullptr) return false;
        int r = CompareKeyBytes(wanted, wantedLength, item + 1, item[0], recNo,
                                FrameItemRecNo(frame, mid), key.AllowDuplicates);
        if (r <= 0) hi = mid - 1;
        if (r >= 0) lo = mid + 1;
      } while (hi >= lo);
    }
    if (lo - hi > 1) {
      recNo = FrameItemRecNo(frame, mid);
      found = true;
      level.Index = static_cast<uint8_t>(mid);
    } else {
      level.Index = static_cast<uint8_t>(hi);
      page = hi == 0 ? FrameLeftChild(frame) : FrameItemChild(frame, hi);
    }
  }

  if (!found) {
    while (key.Depth > 0 && key.Path[key.Depth].Index == 0) --key.Depth;
  }
  key.CursorValid = true;
  return found;
}

}  // namespace offsweep
