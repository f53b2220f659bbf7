// The run time's heap. Placement is modelled over a virtual range [0, capacity): free blocks
// are kept by address, a request takes the first free block that fits (from its low end), and
// a freed block merges with free neighbours. The free total and the largest free block are
// therefore exact, as they would be on the real heap, whatever the host allocator does. Each
// block's host memory comes from the host allocator and is recorded in a table of live blocks,
// so that a pointer can be checked without reading the memory it points at.
#include "platform/runtime/heap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/runtime/heap_state.h"

namespace offsweep {

constinit HeapState Heap;

namespace {

constexpr uint32_t Granule = 8;
// New blocks are filled with this so that code relying on zeroed memory shows up; freed
// memory with the other before it goes back to the host.
constexpr uint8_t FreshFill = 0xCC;
constexpr uint8_t FreedFill = 0xDD;

// The heap's tables, made at the first use (see heap_state.h).
HeapTables& Tables() {
  if (Heap.Tables == nullptr) {
    auto* fresh = new HeapTables;
    fresh->FreeBlocks[0] = DefaultHeapCapacity;
    fresh->FreeTotal = DefaultHeapCapacity;
    Heap.Tables = fresh;
  }
  return *Heap.Tables;
}

uint32_t RoundToGranule(uint32_t charge) {
  if (charge == 0) return Granule;  // every block has an address of its own
  uint64_t rounded = (static_cast<uint64_t>(charge) + Granule - 1) / Granule * Granule;
  return rounded > UINT32_MAX ? UINT32_MAX - (UINT32_MAX % Granule)
                              : static_cast<uint32_t>(rounded);
}

[[noreturn]] void HeapMisuse(const char* what, const void* block, uint32_t charge) {
  std::fflush(stdout);
  std::fprintf(stderr, "heap: %s (block %p, charge %u)\n", what, block, charge);
  std::abort();
}

void AddFreeBlock(uint32_t address, uint32_t size) {
  HeapTables& tables = Tables();
  auto next = tables.FreeBlocks.lower_bound(address);
  if (next != tables.FreeBlocks.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second == address) {
      address = prev->first;
      size += prev->second;
      tables.FreeBlocks.erase(prev);
    }
  }
  if (next != tables.FreeBlocks.end() && address + size == next->first) {
    size += next->second;
    tables.FreeBlocks.erase(next);
  }
  tables.FreeBlocks[address] = size;
}

void ReleaseHostMemory(const void* block, const LiveBlock& live) {
  void* memory = const_cast<void*>(block);
  std::memset(memory, FreedFill, live.HostSize);
  std::free(memory);
}

}  // namespace

void SetHeapCapacity(uint32_t freeBytes) {
  HeapTables& tables = Tables();
  for (const auto& [block, live] : tables.Live) ReleaseHostMemory(block, live);
  tables.Live.clear();
  Heap.LastChecked = nullptr;
  tables.FreeBlocks.clear();
  tables.FreeTotal = freeBytes - freeBytes % Granule;
  if (tables.FreeTotal > 0) tables.FreeBlocks[0] = tables.FreeTotal;
}

void* HeapGet(uint32_t charge, size_t hostBytes) {
  HeapTables& tables = Tables();
  ++Heap.Gets;
  if (Heap.FailGetAt != 0 && Heap.Gets == Heap.FailGetAt) [[unlikely]] {
    Heap.FailGetAt = 0;
    return nullptr;
  }
  const uint32_t taken = RoundToGranule(charge);
  auto fit = tables.FreeBlocks.begin();
  while (fit != tables.FreeBlocks.end() && fit->second < taken) ++fit;
  if (fit == tables.FreeBlocks.end()) return nullptr;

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
  tables.FreeBlocks.erase(fit);
  if (rest > 0) tables.FreeBlocks[restAddress] = rest;
  tables.FreeTotal -= taken;
  tables.Live[memory] = live;
  return memory;
}

void HeapFree(void* block, uint32_t charge) {
  HeapTables& tables = Tables();
  auto found = tables.Live.find(block);
  if (found == tables.Live.end()) {
    HeapMisuse("free of a pointer that is not a live block", block, charge);
  }
  if (found->second.Charge != charge) {
    HeapMisuse("free with a charge other than the block's", block, charge);
  }
  const LiveBlock live = found->second;
  tables.Live.erase(found);
  Heap.LastChecked = nullptr;
  AddFreeBlock(live.Address, live.Taken);
  tables.FreeTotal += live.Taken;
  ReleaseHostMemory(block, live);
}

uint32_t HeapFreeTotal() { return Tables().FreeTotal; }

uint32_t HeapLargestFree() {
  uint32_t largest = 0;
  for (const auto& [address, size] : Tables().FreeBlocks) {
    if (size > largest) largest = size;
  }
  return largest;
}

bool HeapHasRoom(uint32_t size) {
  ++Heap.RoomTests;
  if (Heap.FailRoomTestAt != 0 && Heap.RoomTests == Heap.FailRoomTestAt) {
    Heap.FailRoomTestAt = 0;
    return false;
  }
  return HeapLargestFree() >= size;
}

void ArmHeapRoomFailure(uint64_t atTest) {
  Heap.FailRoomTestAt = atTest == 0 ? 0 : Heap.RoomTests + atTest;
}

void DisarmHeapRoomFailure() { Heap.FailRoomTestAt = 0; }

uint64_t HeapRoomTestCount() { return Heap.RoomTests; }

void ArmHeapGetFailure(uint64_t atGet) { Heap.FailGetAt = atGet == 0 ? 0 : Heap.Gets + atGet; }

void DisarmHeapGetFailure() { Heap.FailGetAt = 0; }

uint64_t HeapGetCount() { return Heap.Gets; }

namespace {

// The search behind HeapBlockCharge, out of line: nearly every check is answered from the
// last block found (a sweep runs 1% more instructions with the search inlined, 7% without the
// last block kept).
[[gnu::noinline]] uint32_t SearchBlockCharge(const void* block) {
  const HeapTables& tables = Tables();
  auto found = tables.Live.find(block);
  if (found == tables.Live.end()) return 0;
  Heap.LastChecked = block;
  Heap.LastCheckedCharge = found->second.Charge;
  return found->second.Charge;
}

}  // namespace

uint32_t HeapBlockCharge(const void* block) {
  if (block != nullptr && block == Heap.LastChecked) return Heap.LastCheckedCharge;
  return SearchBlockCharge(block);
}

uint32_t HeapLiveBlockCount() { return static_cast<uint32_t>(Tables().Live.size()); }

}  // namespace offsweep
