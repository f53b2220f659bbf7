// The run time's heap: a fixed capacity (600000 free bytes at start unless a test sets
// another), every request charged rounded up to the 8-byte granule, first-fit placement with
// merging of neighbours, so that the free total and the largest free block behave as on the
// real heap. Callers pass the size a record has in the DOS layout (the charge) and, when the
// host record is larger, the host size that must be backed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace offsweep {

constexpr uint32_t DefaultHeapCapacity = 600000;

// Empties the heap and gives it `freeBytes` (rounded down to the granule) of free space.
// Blocks still live from before are forgotten (their host memory is released).
void SetHeapCapacity(uint32_t freeBytes);

// Allocates a block charged `charge` bytes (rounded up to 8; a charge of 0 takes one granule);
// its host memory holds max(charge, hostBytes) bytes, not zeroed. Returns nullptr when no free
// block is large enough (callers test HeapHasRoom first, so on a correct path it only is
// when the host allocator fails or a test has armed a refusal).
void* HeapGet(uint32_t charge, size_t hostBytes = 0);

// Frees a block; `charge` must be the charge given to HeapGet. Anything else (a pointer that
// is not a live block, another charge) is a programming error: the program aborts with a
// message before any heap state changes.
void HeapFree(void* block, uint32_t charge);

uint32_t HeapFreeTotal();    // the sum of all free blocks (MemAvail)
uint32_t HeapLargestFree();  // the largest free block (MaxAvail)

// The heap-has-room test: the largest free block is at least `size` bytes. A test may arm a
// failure of the n-th room test from now.
bool HeapHasRoom(uint32_t size);
void ArmHeapRoomFailure(uint64_t atTest);
void DisarmHeapRoomFailure();
uint64_t HeapRoomTestCount();

// A test may also make the n-th HeapGet from now refuse (return nullptr) although the room
// test before it passed, as a host allocator that runs out would.
void ArmHeapGetFailure(uint64_t atGet);
void DisarmHeapGetFailure();
uint64_t HeapGetCount();

// The charge of a live block that HeapGet handed out, or 0 when `block` is not the start of
// one. Never reads the memory at `block`.
uint32_t HeapBlockCharge(const void* block);
uint32_t HeapLiveBlockCount();

}  // namespace offsweep
