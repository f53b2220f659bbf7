#include "engine/verifier/free_chain.h"

#include "engine/engine_state.h"
#include "engine/file/storefile.h"
#include "platform/base/little_endian.h"

namespace offsweep {

FreeChainWalk FollowFreeChain(StoreFile& file, int32_t head, int32_t allocated, int32_t stride,
                              int32_t offset, SlotBitmap& passed) {
  FreeChainWalk walk;
  int32_t link = head;
  int32_t from = 0;
  for (;;) {
    walk.Link = link;
    walk.From = from;
    if (link <= 0) {
      walk.End = FreeChainEnd::Ended;
      return walk;
    }
    if (link > allocated) {
      walk.End = FreeChainEnd::OutOfRange;
      return walk;
    }
    if (link > passed.Limit) {
      walk.End = FreeChainEnd::PastEnd;
      return walk;
    }
    if (SlotMarked(passed, link)) {
      walk.End = FreeChainEnd::Loops;
      return walk;
    }
    MarkSlot(passed, link);
    ++walk.Length;
    uint8_t next[4];
    const int32_t position = CheckedPosition(link, stride, offset, 4);
    if (position < 0 || !ReadStoreFileAt(file, position, 4, next)) {
      walk.End =
          Outcome.LastResult == ResultReadShort ? FreeChainEnd::PastEnd : FreeChainEnd::ReadFailed;
      walk.ReadCode = Outcome.LastResult;
      return walk;
    }
    from = link;
    link = LoadLe32(next);
  }
}

}  // namespace offsweep
