// Finding a page in the page buffer, or reading it into the least recently used slot.
#include "engine/engine_state.h"
#include "engine/file/storefile.h"
#include "engine/pagebuffer/pagebuffer.h"
#include "engine/store/store.h"

namespace offsweep {

// Out of line: the newest slot, tried inline first, answers nearly every fetch of a walk; a
// sweep runs 1.5% more instructions with this inlined into its flattened step.
[[gnu::noinline]] uint8_t* FetchPageFromRing(StoreBlock* store, int32_t pageNo, uint16_t keyNo) {
  if (Engine.RingHead == nullptr) {
    Fail(ResultNotStarted);
    return nullptr;
  }
  if (keyNo < 1 || keyNo > store->KeyCount) {
    Fail(ResultBadKeyNumber);
    return nullptr;
  }
  // Page numbers count from 1; a link to 0 or below is followed only in a damaged index.
  if (pageNo < 1) {
    Fail(ResultDamagedIndex);
    return nullptr;
  }

  PageSlot* slot = Engine.RingHead->Prev;
  for (uint16_t n = 0; n < Engine.SlotCount; ++n, slot = slot->Prev) {
    if (slot->PageNo == pageNo && slot->KeyNo == keyNo && slot->Owner == store) {
      uint8_t* frame = FrameAddressOrFail(slot);
      if (frame != nullptr) TouchSlot(slot);
      return frame;
    }
  }

  slot = Engine.RingHead;
  uint8_t* frame = FrameAddressOrFail(slot);
  if (frame == nullptr) return nullptr;
  if (slot->Dirty && !WritePage(frame, true)) return nullptr;

  // From here the slot holds no page: whatever a failed read leaves in the frame can never
  // be taken for the page the slot held before.
  slot->Owner = nullptr;
  slot->Dirty = false;
  const KeyDescriptor& key = *store->KeyTable[keyNo];
  if (key.PageLength < 1 || key.PageLength > FrameBackLinkOffset) {
    Fail(ResultDamagedIndex);
    return nullptr;
  }
  int32_t position = PagePosition(*store, keyNo, pageNo, key.PageLength);
  if (position < 0 || !ReadStoreFileAt(store->IndexFile, position, key.PageLength, frame)) {
    return nullptr;
  }
  if (FrameItemCount(frame) > MaxPageItems) {
    Fail(ResultDamagedIndex);
    return nullptr;
  }
  UnpackPage(frame, key.KeyLength);

  slot->Owner = store;
  slot->PageNo = pageNo;
  slot->Dirty = false;
  slot->KeyNo = keyNo;
  TouchSlot(slot);
  return frame;
}

}  // namespace offsweep
