// Conversion between the packed item layout of the index file (stride L + 9) and the
// frame's working layout (stride 39). Both work in place; memmove copies overlapping items
// as if through a separate buffer.
#include <cstring>

#include "engine/pagebuffer/pagebuffer.h"

namespace offsweep {

namespace {

// A count above 62 or a key length outside 1..30 would move items past the frame's item
// places; callers refuse such pages before they get here, and this step moves nothing.
bool NeedsMove(const uint8_t* frame, int keyLength) {
  uint16_t count = FrameItemCount(frame);
  return keyLength >= 1 && keyLength < MaxKeyLength && count >= 2 && count <= MaxPageItems;
}

}  // namespace

void PackPage(uint8_t* frame, int keyLength) {
  if (!NeedsMove(frame, keyLength)) return;
  int count = FrameItemCount(frame);
  size_t itemLength = static_cast<size_t>(keyLength) + ItemOverhead;
  for (int i = 2; i <= count; ++i) {
    std::memmove(frame + PackedItemOffset(i, keyLength), frame + WorkingItemOffset(i), itemLength);
  }
}

void UnpackPage(uint8_t* frame, int keyLength) {
  if (!NeedsMove(frame, keyLength)) return;
  int count = FrameItemCount(frame);
  size_t itemLength = static_cast<size_t>(keyLength) + ItemOverhead;
  for (int i = count; i >= 2; --i) {
    std::memmove(frame + WorkingItemOffset(i), frame + PackedItemOffset(i, keyLength), itemLength);
  }
}

}  // namespace offsweep
