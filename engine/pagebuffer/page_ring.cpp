// The ring of page slots in order of use, and the steps that write back or give up the
// pages of one store.
#include "engine/engine_state.h"
#include "engine/pagebuffer/pagebuffer.h"
#include "engine/store/store.h"

namespace offsweep {

void TouchSlot(PageSlot* slot) {
  if (slot == Engine.RingHead->Prev) return;
  // The head's Prev is the newest slot, so moving RingHead on by one turns the old head into the
  // newest without changing a link.
  if (slot == Engine.RingHead) {
    Engine.RingHead = Engine.RingHead->Next;
    return;
  }
  slot->Prev->Next = slot->Next;
  slot->Next->Prev = slot->Prev;
  PageSlot* newest = Engine.RingHead->Prev;
  slot->Next = Engine.RingHead;
  slot->Prev = newest;
  newest->Next = slot;
  Engine.RingHead->Prev = slot;
}

void ClearLoggedFlags() {
  PageSlot* slot = Engine.RingHead;
  for (uint16_t n = 0; n < Engine.SlotCount; ++n, slot = slot->Next) slot->Logged = false;
}

void GatherFreeSlots() {
  if (Engine.SlotCount == 0) return;
  PageSlot* slot = Engine.RingHead;
  for (uint16_t n = 0; n < Engine.SlotCount; ++n) {
    // TouchSlot changes Next, so the successor is read first. With a and c free, the ring a, B, c,
    // D becomes a, c, B, D.
    PageSlot* next = slot->Next;
    if (slot->Owner != nullptr) TouchSlot(slot);
    slot = next;
  }
}

bool FlushStorePages(StoreBlock* store, bool release) {
  PageSlot* slot = Engine.RingHead;
  for (uint16_t n = 0; n < Engine.SlotCount; ++n, slot = slot->Next) {
    if (slot->Owner != store) continue;
    if (slot->Dirty) {
      uint8_t* frame = FrameAddressOrFail(slot);
      // A released page may stay packed since nobody reads it again; a kept one must return to the
      // working layout.
      if (frame == nullptr || !WritePage(frame, release)) return false;
    }
    if (release) slot->Owner = nullptr;
  }
  // Gathering waits until the loop is over, because it reorders the ring the loop walks.
  if (release) GatherFreeSlots();
  return true;
}

bool FlushStore(StoreBlock* store, bool release) {
  // If a page fails, no header is written and each HeaderChanged stays set for a later flush.
  if (!FlushStorePages(store, release)) return false;
  for (int k = 1; k <= store->KeyCount; ++k) {
    KeyDescriptor& key = *store->KeyTable[k];
    if (!key.HeaderChanged) continue;
    key.HeaderChanged = false;
    if (!WriteHeader(*store, k)) return false;
  }
  return true;
}

void ForgetStorePages(StoreBlock* store) {
  PageSlot* slot = Engine.RingHead;
  for (uint16_t n = 0; n < Engine.SlotCount; ++n, slot = slot->Next) {
    if (slot->Owner != store) continue;
    slot->Logged = false;
    // FetchPageFromRing writes back a dirty slot without looking at its owner, so Dirty must go
    // along with Owner.
    slot->Dirty = false;
    slot->Owner = nullptr;
  }
}

}  // namespace offsweep
