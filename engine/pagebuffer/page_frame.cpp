// Field access to a page frame in its working layout (items at the 39-byte stride), and the
// frame's back-link to the slot that owns it.
#include <cstring>

#include "engine/engine_state.h"
#include "engine/pagebuffer/pagebuffer.h"
#include "platform/base/little_endian.h"

namespace offsweep {

uint16_t FrameItemCount(const uint8_t* frame) { return LoadLe16(frame + PageItemCountAt); }

int32_t FrameLeftChild(const uint8_t* frame) { return LoadLe32(frame + PageLeftChildAt); }

int32_t FrameItemRecNo(const uint8_t* frame, int i) {
  return LoadLe32(frame + WorkingItemOffset(i) + ItemRecNoAt);
}

int32_t FrameItemChild(const uint8_t* frame, int i) {
  return LoadLe32(frame + WorkingItemOffset(i) + ItemChildAt);
}

const uint8_t* FrameItemKey(const uint8_t* frame, int i) {
  return frame + WorkingItemOffset(i) + ItemKeyAt;
}

// The back-link holds the slot's number in Engine.SlotTable. A number outside the table (or one
// naming a conventional slot whose frame lies elsewhere) means the frame's last bytes were
// overwritten: the result is nullptr and nothing is dereferenced.
PageSlot* FrameSlot(const uint8_t* frame) {
  uint32_t number = LoadLeU32(frame + FrameBackLinkOffset);
  if (number == 0 || number >= Engine.SlotTable.size()) return nullptr;
  PageSlot* slot = Engine.SlotTable[number];
  if (slot == nullptr) return nullptr;
  if (!slot->InEms && slot->Frame.Address != frame) return nullptr;
  return slot;
}

void ClearNewFrame(uint8_t* frame, uint32_t slotNumber) {
  std::memset(frame, 0, PageFrameSize);
  StoreLeU32(frame + FrameBackLinkOffset, slotNumber);
}

}  // namespace offsweep
