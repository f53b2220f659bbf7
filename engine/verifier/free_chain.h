// Walking a free chain without changing it: the chain of freed records of a data file, or of
// freed pages of a key, each slot holding the number of the next in its first 4 bytes. The
// chain ends at a link of 0 or below (the value an empty chain's head has).
#pragma once

#include <cstdint>

#include "engine/store/records.h"
#include "engine/verifier/slot_bitmap.h"

namespace offsweep {

enum class FreeChainEnd {
  Ended,       // a link of 0 or below
  OutOfRange,  // a link above the allocated count
  PastEnd,     // a link to an allocated slot that lies past the end of the file
  Loops,       // a link back to a slot the walk has passed
  ReadFailed,  // a link could not be read (ReadCode says why)
};

struct FreeChainWalk {
  int32_t Length = 0;  // slots passed
  FreeChainEnd End = FreeChainEnd::Ended;
  int32_t Link = 0;  // the link that ended the walk
  int32_t From = 0;  // the slot that holds it; 0 = the header's FreeHead
  uint16_t ReadCode = 0;
};

// Follows the chain from `head` through slots 1..`allocated`, slot n holding its link at
// n * stride + offset of `file` (32-bit wrapped). `passed` must cover the slots that the file
// holds (ResetSlotBitmap with that limit); every slot passed is marked in it, so the walk ends
// after at most Limit slots whatever the bytes. Reads only; a link that cannot be read leaves
// Outcome.LastOk false with its code (also in ReadCode), else Outcome.LastOk and Outcome.LastResult
// are left as they were.
FreeChainWalk FollowFreeChain(StoreFile& file, int32_t head, int32_t allocated, int32_t stride,
                              int32_t offset, SlotBitmap& passed);

}  // namespace offsweep
