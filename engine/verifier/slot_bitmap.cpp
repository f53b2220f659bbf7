/*
 * Keeps slot n at bit n % 64 of word n / 64; the reset sets the limit that marking and testing
 * check before they touch a word.
 */
#include "engine/verifier/slot_bitmap.h"

#include <cstddef>

namespace offsweep {

void ResetSlotBitmap(SlotBitmap& bitmap, int32_t limit) {
  bitmap.Limit = limit > 0 ? limit : 0;
  // Bit 0 stays unused, so a limit of 64 needs 64 / 64 + 1 = 2 words.
  bitmap.Words.assign(static_cast<std::size_t>(bitmap.Limit) / 64 + 1, 0);
}

bool SlotMarked(const SlotBitmap& bitmap, int32_t n) {
  if (n < 1 || n > bitmap.Limit) return false;
  const auto bit = static_cast<uint32_t>(n);
  return (bitmap.Words[bit / 64] >> (bit % 64) & 1) != 0;
}

void MarkSlot(SlotBitmap& bitmap, int32_t n) {
  if (n < 1 || n > bitmap.Limit) return;
  const auto bit = static_cast<uint32_t>(n);
  bitmap.Words[bit / 64] |= uint64_t{1} << (bit % 64);
}

}  // namespace offsweep
