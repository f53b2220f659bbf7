// The free records of an open store, for callers that list the live ones.
#include <algorithm>

#include "engine/engine_state.h"
#include "engine/file/storefile.h"
#include "engine/verifier/free_chain.h"
#include "engine/verifier/verify_store.h"

namespace offsweep {

void MapFreeRecords(StoreHandle store, SlotBitmap& free) {
  // Emptied before the entry check, so a refused entry leaves the caller a set that covers nothing
  // instead of old marks.
  ResetSlotBitmap(free, 0);
  EnterEngine(store, NoKeyCheck);
  if (Outcome.LastOk) {
    const KeyDescriptor& entry0 = *store->KeyTable[0];
    int32_t size = 0;
    if (StoreFileSize(store->DataFile, size)) {
      // The open refuses record lengths below 21.
      const int32_t present = std::max(size, 0) / entry0.PageLength - 1;
      // With a size of 1050 and a PageLength of 100, present is 10 - 1 = 9, so an AllocatedCount
      // of 12 gives a set over 1..9. An empty file gives -1, which the reset turns into an empty
      // range.
      ResetSlotBitmap(free, std::min(entry0.AllocatedCount, present));
      const FreeChainWalk walk = FollowFreeChain(store->DataFile, entry0.FreeHead,
                                                 entry0.AllocatedCount, entry0.PageLength, 0, free);
      if (walk.End == FreeChainEnd::ReadFailed) {
        Fail(walk.ReadCode);
      } else if (walk.End != FreeChainEnd::Ended) {
        Fail(ResultDamagedIndex);
      }
    }
  }
  // Reached on every path, a refused entry included, so the enter above is matched by one leave.
  LeaveEngine(store);
}

int32_t AllocatedRecordCount(StoreHandle store) {
  EnterEngine(store, NoKeyCheck);
  const int32_t count = Outcome.LastOk ? store->KeyTable[0]->AllocatedCount : 0;
  LeaveEngine(store);
  return count;
}

}  // namespace offsweep
