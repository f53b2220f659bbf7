// The run time's heap. Placement is modelled over a virtual range [0, capacity): free blocks
// are kept by address, a request takes the first free block that fits (from its low end), and
// a freed block merges with free neighbours. The free total and the largest free block are
// therefore exact, as they would be on the real heap, whatever the host allocator does. Each
// block's host memory comes from the host allocator and is recorded in a table of live blocks,
// so that a pointer can be checked without reading the memory it points at.
#include "platform/heap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <unordered_map>

namespace offsweep {

namespace {

constexpr uint32_t Granule = 8;
// New blocks are filled with this so that code relying on zeroed memory shows up; freed
// memory with the other before it goes back to the host.
constexpr uint8_t FreshFill = 0xCC;
constexpr uint8_t FreedFill = 0xDD;

struct LiveBlock {
  uint32_t Address = 0;  // start in the virtual range
  uint32_t Charge = 0;   // as the caller gave it
  uint32_t Taken = 0;    // the charge rounded up to the granule
  size_t HostSize = 0;
};

struct HeapState {
  std::map<uint32_t, uint32_t> FreeBlocks;  // virtual address -> size, no two adjacent
  uint32_t FreeTotal = 0;
  std::unordered_map<const void*, LiveBlock> Live;
  uint64_t RoomTests = 0;
  uint64_t FailRoomTestAt = 0;  // 0: no failure armed
  uint64_t Gets = 0;
  uint64_t FailGetAt = 0;  // 0: no refusal armed
};

// The block that HeapBlockCharge found last: the engine checks the same store handle on every
// operation, so most checks are answered without a search. Cleared whenever a block is
// freed, so it never names a block that is not live.
const void* LastChecked = nullptr;
uint32_t LastCheckedCharge = 0;

// Never destroyed: blocks that live until the program ends (the page buffer) stay recorded,
// and reachable, after static destructors have run.
HeapState& State() {
  static HeapState& state = *[] {
    auto* fresh = new HeapState;
    fresh->FreeBlocks[0] = DefaultHeapCapacity;
    fresh->FreeTotal = DefaultHeapCapacity;
    return fresh;
  }();
  return state;
}

uint32_t RoundToGranule(uint32_t charge) {
  if (charge == 0) return Granule;  // every block has an address of its own
  uint64_t rounded = (static_cast<uint64_t>(charge) + Granule - 1) / Granule * Granule;
  return rounded > UINT32_MAX ? UINT32_MAX - (UINT32_MAX % Granule) : static_cast<uint32_t>(rounded);
}

[[noreturn]] void HeapMisuse(const char* what, const void* block, uint32_t charge) {
  std::fflush(stdout);
  std::fprintf(stderr, "heap: %s (block %p, charge %u)\n", what, block, charge);
  std::abort();
}

void AddFreeBlock(uint32_t address, uint32_t size) {
  HeapState& heap = State();
  auto next = heap.FreeBlocks.lower_bound(address);
  if (next != heap.FreeBlocks.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second == address) {
      address = prev->first;
      size += prev->second;
      heap.FreeBlocks.erase(prev);
    }
  }
  if (next != heap.FreeBlocks.end() && address + size == next->first) {
    size += next->second;
    heap.FreeBlocks.erase(next);
  }
  heap.FreeBlocks[address] = size;
}

void ReleaseHostMemory(const void* block, const LiveBlock& live) {
  void* memory = const_cast<void*>(block);
  std::memset(memory, FreedFill, live.HostSize);
  std::free(memory);
}

}  // namespace

void SetHeapCapacity(uint32_t freeBytes) {
  HeapState& heap = State();
  for (const auto& [block, live] : heap.Live) ReleaseHostMemory(block, live);
  heap.Live.clear();
  LastChecked = nullptr;
  heap.FreeBlocks.clear();
  heap.FreeTotal = freeBytes - freeBytes % Granule;
  if (heap.FreeTotal > 0) heap.FreeBlocks[0] = heap.FreeTotal;
}

void* HeapGet(uint32_t charge, size_t hostBytes) {
  HeapState& heap = State();
  ++heap.Gets;
  if (heap.FailGetAt != 0 && heap.Gets == heap.FailGetAt) [[unlikely]] {
    heap.FailGetAt = 0;
    return nullptr;
  }
  const uint32_t taken = RoundToGranule(charge);
  auto fit = heap.FreeBlocks.begin();
  while (fit != heap.FreeBlocks.end() && fit->second < taken) ++fit;
  if (fit == heap.FreeBlocks.end()) return nullptr;

  LiveBlock live;
  live.Address = fit->first;
  live.Charge = charge;
  live.Taken = taken;
  live.HostSize = hostBytes > charge ? hostBytes : charge;
  if (live.HostSize == 0) live.HostSize = 1;
  void* memory = std::malloc(live.HostSize);
  if (memory == nullptr) return nullptr;
  std::memset(memory, FreshFill, live.HostSize);

  const uint32_t rest = fit->second - taken;
  const uint32_t restAddress = fit->first + taken;
  heap.FreeBlocks.erase(fit);
  if (rest > 0) heap.FreeBlocks[restAddress] = rest;
  heap.FreeTotal -= taken;
  heap.Live[memory] = live;
  return memory;
}

void HeapFree(void* block, uint32_t charge) {
  HeapState& heap = State();
  auto found = heap.Live.find(block);
  if (found == heap.Live.end()) HeapMisuse("free of a pointer that is not a live block", block, charge);
  if (found->second.Charge != charge) {
    HeapMisuse("free with a charge other than the block's", block, charge);
  }
  const LiveBlock live = found->second;
  heap.Live.erase(found);
  LastChecked = nullptr;
  AddFreeBlock(live.Address, live.Taken);
  heap.FreeTotal += live.Taken;
  ReleaseHostMemory(block, live);
}

uint32_t HeapFreeTotal() { return State().FreeTotal; }

uint32_t HeapLargestFree() {
  uint32_t largest = 0;
  for (const auto& [address, size] : State().FreeBlocks) {
    if (size > largest) largest = size;
  }
  return largest;
}

bool HeapHasRoom(uint32_t size) {
  HeapState& heap = State();
  ++heap.RoomTests;
  if (heap.FailRoomTestAt != 0 && heap.RoomTests == heap.FailRoomTestAt) {
    heap.FailRoomTestAt = 0;
    return false;
  }
  return HeapLargestFree() >= size;
}

void ArmHeapRoomFailure(uint64_t atTest) {
  HeapState& heap = State();
  heap.FailRoomTestAt = atTest == 0 ? 0 : heap.RoomTests + atTest;
}

void DisarmHeapRoomFailure() { State().FailRoomTestAt = 0; }

uint64_t HeapRoomTestCount() { return State().RoomTests; }

void ArmHeapGetFailure(uint64_t atGet) {
  HeapState& heap = State();
  heap.FailGetAt = atGet == 0 ? 0 : heap.Gets + atGet;
}

void DisarmHeapGetFailure() { State().FailGetAt = 0; }

uint64_t HeapGetCount() { return State().Gets; }

namespace {

// The search behind HeapBlockCharge, out of line: nearly every check is answered from the
// last block found (a sweep runs 1% more instructions with the search inlined, 7% without the
// last block kept).
[[gnu::noinline]] uint32_t SearchBlockCharge(const void* block) {
  const HeapState& heap = State();
  auto found = heap.Live.find(block);
  if (found == heap.Live.end()) return 0;
  LastChecked = block;
  LastCheckedCharge = found->second.Charge;
  return found->second.Charge;
}

}  // namespace

uint32_t HeapBlockCharge(const void* block) {
  if (block != nullptr && block == LastChecked) return LastCheckedCharge;
  return SearchBlockCharge(block);
}

uint32_t HeapLiveBlockCount() { return static_cast<uint32_t>(State().Live.size()); }

}  // namespace offsweep
