// Writing one page from its frame back to the store's index file.
#include "engine/engine_state.h"
#include "engine/file/storefile.h"
#include "engine/pagebuffer/pagebuffer.h"
#include "engine/store/store.h"

namespace offsweep {

// A frame whose back-link names no slot, whose slot holds no page, or whose key or item
// count no index can have is refused (10260, or 10164 for the key) before any byte moves; so
// is a page whose place lies outside the signed 32-bit range (10140).
// A failed write leaves the slot Dirty and its frame back in the working layout, so that the
// cache still holds the page whole and a later write can be tried again.
bool WritePage(uint8_t* frame, bool leavePacked) {
  PageSlot* slot = FrameSlot(frame);
  if (slot == nullptr || slot->Owner == nullptr) {
    Fail(ResultDamagedIndex);
    return false;
  }
  StoreBlock* store = slot->Owner;
  if (slot->KeyNo < 1 || slot->KeyNo > store->KeyCount) {
    Fail(ResultBadKeyNumber);
    return false;
  }
  const KeyDescriptor& key = *store->KeyTable[slot->KeyNo];
  int keyLength = key.KeyLength;
  uint16_t count = FrameItemCount(frame);
  if (count > MaxPageItems || keyLength < 1 || keyLength > MaxKeyLength) {
    Fail(ResultDamagedIndex);
    return false;
  }
  int32_t length = PackedPageLength(count, keyLength);
  int32_t position = PagePosition(*store, slot->KeyNo, slot->PageNo, length);
  if (position < 0) return false;

  if (store->SaveMode && slot->Logged) {
    if (!FlushStoreFileAtEnd(store->SaveFile)) return false;
    ClearLoggedFlags();
  }

  PackPage(frame, keyLength);
  const bool written = WriteStoreFileAt(store->IndexFile, position, length, frame);
  if (!leavePacked || !written) UnpackPage(frame, keyLength);
  if (written) slot->Dirty = false;
  return written;
}

}  // namespace offsweep
