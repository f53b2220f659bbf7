// The reset of the engine-wide state at every start, and the building of the page-buffer
// ring: frames from the EMS heap first, then from the conventional heap down to a reserve.
#include <new>

#include "engine/engine_state.h"
#include "engine/pagebuffer.h"
#include "platform/dos_service_table.h"
#include "platform/heap.h"

namespace offsweep {

namespace {

constexpr uint32_t SlotCost = 32;                    // 25 bytes in the heap's 8-byte granule
constexpr uint32_t ConventionalFrameCost = 2472;     // 2440 for the frame, 32 for its slot
constexpr uint16_t DosVersionWithCommit = 0x031E;    // 3.30

// InEms decides which field of Frame is in use and which heap gets the frame back. The slot is
// read here, so this has to run before FreeSlot.
void FreeFrame(PageSlot* slot) {
  if (slot->InEms) {
    EmsFreeBlock(slot->Frame.Block, PageFrameSize);
  } else {
    HeapFree(slot->Frame.Address, PageFrameSize);
  }
}

void FreeSlot(PageSlot* slot) {
  slot->~PageSlot();
  HeapFree(slot, PageSlotCharge);
}

// Takes the slot that AddPageSlot linked in last (RingHead.Next, or RingHead when it is the
// only one) out of the ring again, with its frame.
void DropNewestSlot() {
  PageSlot* slot = SlotCount == 1 ? RingHead : RingHead->Next;
  if (SlotCount == 1) {
    RingHead = nullptr;
  } else {
    slot->Prev->Next = slot->Next;
    slot->Next->Prev = slot->Prev;
  }
  FreeFrame(slot);
  FreeSlot(slot);
  // The newest slot holds the highest number, so removing the last entry leaves the other slots'
  // numbers unchanged.
  SlotTable.pop_back();
  --SlotCount;
}

uint32_t NewestSlotNumber() { return static_cast<uint32_t>(SlotTable.size() - 1); }

void TakeEmsFrames(int64_t reserve, uint16_t limit) {
  EmsErrorFunction savedErrorFunc = EmsErrorFunc;
  EmsErrorFunc = nullptr;
  for (;;) {
    // An EMS frame costs the conventional heap only its slot. With a reserve of 10000 the loop
    // goes on from 10033 free bytes upward.
    if (!(static_cast<int64_t>(HeapFreeTotal()) > reserve + SlotCost)) break;
    if (!HeapHasRoom(PageSlotCharge)) break;
    if (SlotCount >= limit) break;
    EmsBlockRef block;
    EmsGetBlock(block, PageFrameSize);
    if (IsNoBlock(block)) break;
    FrameRef ref;
    ref.Block = block;
    PageSlot* slot = AddPageSlot(true, ref);
    if (slot == nullptr) {
      EmsFreeBlock(block, PageFrameSize);
      break;
    }
    uint8_t* frame = FrameAddress(slot);
    if (frame == nullptr) {
      // A block that cannot be mapped cannot carry a frame.
      DropNewestSlot();
      break;
    }
    ClearNewFrame(frame, NewestSlotNumber());
  }
  EmsErrorFunc = savedErrorFunc;
}

void TakeConventionalFrames(int64_t reserve, uint32_t limit) {
  for (;;) {
    if (!(static_cast<int64_t>(HeapFreeTotal()) >= reserve + ConventionalFrameCost)) break;
    if (!HeapHasRoom(PageFrameSize)) break;
    if (SlotCount >= limit) break;
    auto* frame = static_cast<uint8_t*>(HeapGet(PageFrameSize));
    if (frame == nullptr) break;
    // Taking the frame may have used up the room for its slot, so the room is tested again and the
    // frame returned if there is none.
    if (!HeapHasRoom(PageSlotCharge)) {
      HeapFree(frame, PageFrameSize);
      break;
    }
    FrameRef ref;
    ref.Address = frame;
    if (AddPageSlot(false, ref) == nullptr) {
      HeapFree(frame, PageFrameSize);
      break;
    }
    ClearNewFrame(frame, NewestSlotNumber());
  }
}

}  // namespace

void ResetEngineState() {
  EngineBusy = false;
  OpenStoreList = nullptr;
  SavedMapping = 0;
  DosVersionNumber version = ServiceTable.DosVersion();
  // Major and minor are joined as in the constant: 3.20 gives 788 and stays below 798, 3.30 gives
  // 798 and passes, 4.0 gives 1024.
  UseCommitFile = version.Major * 256 + version.Minor >= DosVersionWithCommit;
}

PageSlot* AddPageSlot(bool inEms, FrameRef frame) {
  void* memory = HeapGet(PageSlotCharge, sizeof(PageSlot));
  if (memory == nullptr) return nullptr;
  auto* slot = new (memory) PageSlot();
  if (SlotTable.empty()) SlotTable.push_back(nullptr);  // number 0 names no slot
  SlotTable.push_back(slot);
  ++SlotCount;
  slot->Owner = nullptr;
  slot->Dirty = false;
  slot->Logged = false;
  slot->InEms = inEms;
  slot->Frame = frame;
  if (SlotCount == 1) {
    RingHead = slot;
    slot->Prev = slot;
    slot->Next = slot;
  } else {
    // The new slot goes in right after RingHead, which stays on the first slot: adding A, B, C
    // gives the order A, C, B. The old successor's Prev must be set before RingHead->Next is
    // overwritten.
    slot->Next = RingHead->Next;
    slot->Prev = RingHead;
    RingHead->Next->Prev = slot;
    RingHead->Next = slot;
  }
  return slot;
}

// Forgets the old ring without freeing it, so an earlier one must have gone through
// ReleasePageBuffer first.
int32_t SizePageBuffer(int32_t heapReserve, uint16_t emsFrameLimit) {
  SlotCount = 0;
  RingHead = nullptr;
  SlotTable.clear();
  bool topUpOnly = heapReserve >= TopUpOnlyBit;
  if (topUpOnly) heapReserve -= TopUpOnlyBit;
  int64_t reserve = heapReserve;

  if (emsFrameLimit > 0) TakeEmsFrames(reserve, emsFrameLimit);
  uint16_t emsFrames = SlotCount;
  uint32_t limit = 65535;
  // Three EMS frames give a limit of 8, so at most five conventional ones follow; twelve give a
  // limit of 12, so none do.
  if (topUpOnly) limit = emsFrames < MinimumFrames ? MinimumFrames : emsFrames;
  TakeConventionalFrames(reserve, limit);

  uint32_t conventionalFrames = SlotCount - emsFrames;
  // The counts are packed before ReleasePageBuffer can zero SlotCount, so a failure still reports
  // what was found: 5 EMS and 2 conventional frames give 0x00050002.
  auto counts = static_cast<int32_t>((static_cast<uint32_t>(emsFrames) << 16) | conventionalFrames);
  if (SlotCount < MinimumFrames) {
    ReleasePageBuffer();
    Fail(ResultTooFewFrames);
  }
  return counts;
}

void ReleasePageBuffer() {
  if (RingHead == nullptr) return;
  // The walk starts behind RingHead and frees RingHead last. Next and the end test are taken
  // before the slot is freed.
  PageSlot* slot = RingHead->Next;
  for (;;) {
    PageSlot* next = slot->Next;
    bool last = slot == RingHead;
    FreeFrame(slot);
    FreeSlot(slot);
    if (last) break;
    slot = next;
  }
  RingHead = nullptr;
  SlotCount = 0;
  SlotTable.clear();
}

}  // namespace offsweep
