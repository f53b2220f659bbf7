// The page buffer: a ring of page slots, each owning one 2436-byte frame, shared by all open
// stores, kept in order of use (Engine.RingHead is the least recently used slot). Also its sizing
// at engine start.
//
// Every index page the engine looks at is in a frame first: a fetch that finds the page in a
// slot reads nothing, and a miss reads it into the least recently used slot, writing that
// slot's page back first when it is dirty. A frame holds its page in a working layout in which
// every item has the stride of the longest key, so that items are reached by number whatever
// the key's length; it is packed to the file's layout only around a write. Frames come from
// the EMS heap first (blocks mapped into the page frame at each use) and then from the
// conventional heap down to the reserve the caller keeps; at least eight are needed. The walk
// of a key meets the same leaf at nearly every step, so the newest slot is tested first,
// inline.
#pragma once

#include <cstdint>

#include "engine/engine_state.h"
#include "engine/store/index_file_format.h"
#include "engine/store/records.h"

namespace offsweep {

// Frame layout: the page's head as in the file, then the items in the working layout, at the
// stride of the longest key (39 bytes); the slot's back-link in the frame's last 4 bytes.
constexpr int FrameItemStride = MaxKeyLength + ItemOverhead;
constexpr int FrameBackLinkOffset = 2432;
inline int WorkingItemOffset(int i) { return PageHeadLength + FrameItemStride * (i - 1); }

// Little-endian fields of a frame in the working layout.
uint16_t FrameItemCount(const uint8_t* frame);
int32_t FrameLeftChild(const uint8_t* frame);
int32_t FrameItemRecNo(const uint8_t* frame, int i);
int32_t FrameItemChild(const uint8_t* frame, int i);
const uint8_t* FrameItemKey(const uint8_t* frame, int i);  // length byte, then the text
// The slot named by the frame's back-link (its number in SlotTable); nullptr when the
// back-link names no slot that owns this frame.
PageSlot* FrameSlot(const uint8_t* frame);
// Fills a new frame with zeros and sets its back-link to slot number `slotNumber`.
void ClearNewFrame(uint8_t* frame, uint32_t slotNumber);

// The slot's frame, mapping an expanded-memory block first (the caller's EMS mapping is
// saved once per engine operation); nullptr when the EMS heap cannot map the block.
uint8_t* FrameAddress(PageSlot* slot);
// Saves the caller's EMS mapping into Engine.SavedMapping. A save that the EMS heap refuses (it has
// reported the error) leaves Engine.SavedMapping 0, so that no slot is restored that holds nothing.
void SaveCallersMapping();
// FrameAddress that reports a block that cannot be mapped as 10140.
uint8_t* FrameAddressOrFail(PageSlot* slot);
// Makes the slot the most recently used (Engine.RingHead moves on when it is the head). Cannot
// fail.
void TouchSlot(PageSlot* slot);
// FetchPage past its test of the newest slot: the other slots, then a read.
uint8_t* FetchPageFromRing(StoreBlock* store, int32_t pageNo, uint16_t keyNo);
// The frame holding page `pageNo` of key `keyNo` of `store`, in working layout: a hit reads
// nothing; a miss reads into the least recently used slot, writing its dirty page first.
// nullptr with Outcome.LastOk false on failure: the file layer's code (10070 past the end of the
// file), 10164 for a key the store lacks, 10260 for a page no valid index holds (page number
// below 1, ItemCount above 62). A slot whose transfer failed is left free.
//
// The most recently used slot holds the page a walk asks for nearly every time (the leaf
// under the cursor). When its frame is in conventional memory that is the whole fetch: the
// slot was filled for this store and key after their checks, and touching the newest slot
// changes nothing. Inline, so that a walk's step makes no call for it.
inline uint8_t* FetchPage(StoreBlock* store, int32_t pageNo, uint16_t keyNo) {
  const PageSlot* newest =
      Engine.SlotCount > 0 && Engine.RingHead != nullptr ? Engine.RingHead->Prev : nullptr;
  if (newest != nullptr && newest->PageNo == pageNo && newest->KeyNo == keyNo &&
      newest->Owner == store && !newest->InEms && newest->Frame.Address != nullptr) [[likely]] {
    return newest->Frame.Address;
  }
  return FetchPageFromRing(store, pageNo, keyNo);
}

// Converts the frame in place to the file's layout (stride L + 9) and back (stride 39).
// Nothing moves for L = 30, for fewer than two items, or for a count or L no page can have.
void PackPage(uint8_t* frame, int keyLength);
void UnpackPage(uint8_t* frame, int keyLength);
// Writes the frame's page (6 + ItemCount * (L + 9) bytes) to its place in the index file,
// after flushing a logged save file; the slot is then clean, and the frame stays packed when
// `leavePacked`. Returns whether the page was written. On failure Outcome.LastOk is false with the
// file layer's code (or 10260/10164 for a frame that names no slot, page or key), the slot stays
// Dirty and the frame is unpacked; on success Outcome.LastOk and Outcome.LastResult are left as
// they were.
[[nodiscard]] bool WritePage(uint8_t* frame, bool leavePacked);
// Every slot's Logged becomes false. Cannot fail.
void ClearLoggedFlags();
// Moves the slots that hold pages to the most recently used end, in their order, so that
// the free slots are reused first. Cannot fail.
void GatherFreeSlots();
// Writes every dirty page of the store and, with `release`, frees its slots and gathers the
// free slots at the head. Returns false at the first failed write, its code in Outcome.LastResult
// (the store's slots not reached keep their pages; nothing is gathered).
[[nodiscard]] bool FlushStorePages(StoreBlock* store, bool release);
// FlushStorePages, then the header of every key whose HeaderChanged is set (cleared before
// its write). Returns false at the first failure, its code in Outcome.LastResult.
[[nodiscard]] bool FlushStore(StoreBlock* store, bool release);
// Frees every slot of the store without writing anything; the ring keeps its order.
void ForgetStorePages(StoreBlock* store);

// Sizing.
constexpr int32_t TopUpOnlyBit = 0x40000000;
constexpr uint16_t MinimumFrames = 8;
// The start of every InitEngine (after its outcome is cleared): not busy, no open store, no
// saved mapping, Engine.UseCommitFile exactly when DOS is 3.30 or later. Cannot fail.
void ResetEngineState();
// Builds the ring: EMS frames up to `emsFrameLimit` while the heap keeps the reserve and room
// for their slots, then conventional frames down to the reserve (with TopUpOnlyBit only to
// eight in all). Returns EMS frames << 16 | conventional frames; with fewer than eight in all
// everything is released again and Outcome.LastResult is 10000.
int32_t SizePageBuffer(int32_t heapReserve, uint16_t emsFrameLimit);
// Creates a free slot for the frame (the caller has tested the heap's room) and links it in
// after RingHead, numbering it in SlotTable; nullptr when the heap cannot give 25 bytes.
PageSlot* AddPageSlot(bool inEms, FrameRef frame);
// Gives every frame and slot back to the heap it came from; the ring is empty. Cannot fail.
void ReleasePageBuffer();

}  // namespace offsweep
