// A set of slot numbers 1..Limit (records of a data file, pages of a key), one bit each, so
// that a check of a store holds a bit per slot and never a copy of its files.
#pragma once

#include <cstdint>
#include <vector>

namespace offsweep {

struct SlotBitmap {
  int32_t Limit = 0;
  std::vector<uint64_t> Words;
};

// Empties the set and makes it cover 1..limit (nothing when limit is below 1).
void ResetSlotBitmap(SlotBitmap& bitmap, int32_t limit);
// Whether n is in the set; false for every n outside 1..Limit.
bool SlotMarked(const SlotBitmap& bitmap, int32_t n);
// Puts n into the set (nothing outside 1..Limit).
void MarkSlot(SlotBitmap& bitmap, int32_t n);

}  // namespace offsweep
