// The page buffer: a ring of page slots, each owning one 2436-byte frame, shared by all open
// stores, kept in order of use (RingHead is the least recently used slot). Also its sizing at
// engine start.
#pragma once

#include <cstdint>

#include "engine/records.h"

// Frame layout (working layout: items at the stride of the longest key, 39 bytes).
constexpr int FrameItemStride = 39;
constexpr int MaxPageItems = 62;
constexpr int FrameBackLinkOffset = 2432;
inline int WorkingItemOffset(int i) { return 6 + FrameItemStride * (i - 1); }
inline int PackedItemOffset(int i, int keyLength) { return 6 + (i - 1) * (keyLength + 9); }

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
// FrameAddress that reports a block that cannot be mapped as 10140.
uint8_t* FrameAddressOrFail(PageSlot* slot);
void TouchSlot(PageSlot* slot);
// The frame holding page `pageNo` of key `keyNo` of `store`, in working layout; nullptr with
// LastOk false on failure (including a page that no valid index holds: 10260).
uint8_t* FetchPage(StoreBlock* store, int32_t pageNo, uint16_t keyNo);
void PackPage(uint8_t* frame, int keyLength);
void UnpackPage(uint8_t* frame, int keyLength);
void WritePage(uint8_t* frame, bool leavePacked);
void ClearLoggedFlags();
void GatherFreeSlots();
void FlushStorePages(StoreBlock* store, bool release);
void FlushStore(StoreBlock* store, bool release);
void ForgetStorePages(StoreBlock* store);

// Sizing.
constexpr int32_t TopUpOnlyBit = 0x40000000;
constexpr uint16_t MinimumFrames = 8;
void ResetEngineState();
int32_t SizePageBuffer(int32_t heapReserve, uint16_t emsFrameLimit);
PageSlot* AddPageSlot(bool inEms, FrameRef frame);
void ReleasePageBuffer();
