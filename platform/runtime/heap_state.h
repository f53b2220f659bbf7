// The run time heap's state (heap.h): one plain record with one instance, named in full at
// every use (Heap.RoomTests). It is a record of its own beside RunTime, because it lives
// another life: a test environment empties it (SetHeapCapacity) and disarms it, but keeps its
// counts of gets and room tests running for the life of the process, as tests count them
// across environments, and its tables are never destroyed. Only heap.cpp uses the fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_map>

namespace offsweep {

struct LiveBlock {
  uint32_t Address = 0;  // start in the virtual range
  uint32_t Charge = 0;   // as the caller gave it
  uint32_t Taken = 0;    // the charge rounded up to the granule
  size_t HostSize = 0;
};

// Where the blocks are: free blocks by virtual address and live blocks by host pointer.
struct HeapTables {
  std::map<uint32_t, uint32_t> FreeBlocks;  // virtual address -> size, no two adjacent
  uint32_t FreeTotal = 0;
  std::unordered_map<const void*, LiveBlock> Live;
};

struct HeapState {
  // Made at the first use of the heap (a map cannot be constant-initialised) and never
  // destroyed, so that blocks that live until the program ends (the page buffer) stay
  // recorded, and reachable, after static destructors have run.
  HeapTables* Tables = nullptr;
  uint64_t RoomTests = 0;
  uint64_t FailRoomTestAt = 0;  // 0: no failure armed
  uint64_t Gets = 0;
  uint64_t FailGetAt = 0;  // 0: no refusal armed
  // The block that HeapBlockCharge found last: the engine checks the same store handle on
  // every operation, so most checks are answered without a search. Cleared whenever a block
  // is freed, so it never names a block that is not live.
  const void* LastChecked = nullptr;
  uint32_t LastCheckedCharge = 0;
};
// Constant-initialised, so that the heap works from code that runs during static
// initialisation.
extern HeapState Heap;

}  // namespace offsweep
