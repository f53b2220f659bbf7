// The reset of the engine-wide state at every start, and the building of the page-buffer
// ring: frames from the EMS heap first, then from the conventional heap down to a reserve.
#include <new>

#include "engine/engine_state.h"
#include "engine/pagebuffer/pagebuffer.h"
#include "platform/dos/dos_service_table.h"
#include "platform/runtime/heap.h"

namespace offsweep {

namespace {

constexpr uint32_t SlotCost = 32;                  // 25 bytes in the heap's 8-byte granule
constexpr uint32_t ConventionalFrameCost = 2472;   // 2440 for the frame, 32 for its slot
constexpr uint16_t DosVersionWithCommit = 0x031E;  // 3.30

void FreeFrame(PageSlot* slot) {
  if (slot->InEms) {
    EmsFreeBlock(slot->Frame.Block, PageFrameSize);
  } else {
    HeapFree(slot->Frame.Address, PageFrameSize);
  }
}

// AddPageSlot builds the slot with placement new, so the destructor is called by hand before the
// memory goes back. The frame must be freed first, because only the slot says where it is.
void FreeSlot(PageSlot* slot) {
  slot->~PageSlot();
  HeapFree(slot, PageSlotCharge);
}

// Takes the slot that AddPageSlot linked in last (Engine.RingHead.Next, or Engine.RingHead when it
// is the only one) out of the ring again, with its frame.
void DropNewestSlot() {
  // AddPageSlot links a new slot directly behind the head, so the newest is RingHead.Next, not
  // RingHead.Prev as in order of use.
  PageSlot* slot = Engine.SlotCount == 1 ? Engine.RingHead : Engine.RingHead->Next;
  if (Engine.SlotCount == 1) {
    Engine.RingHead = nullptr;
  } else {
    slot->Prev->Next = slot->Next;
    slot->Next->Prev = slot->Prev;
  }
  FreeFrame(slot);
  FreeSlot(slot);
  // The newest slot has the highest number, so removing the last entry leaves the numbers in all
  // other back-links valid.
  Engine.SlotTable.pop_back();
  --Engine.SlotCount;
}

// Entry 0 of the table is a null placeholder: after the first AddPageSlot the size is 2 and the
// slot's number is 1.
uint32_t NewestSlotNumber() { return static_cast<uint32_t>(Engine.SlotTable.size() - 1); }

void TakeEmsFrames(int64_t reserve, uint16_t limit) {
  EmsErrorFunction savedErrorFunc = EmsState.ErrorFunc;
  // The loop may ask until the EMS heap refuses, so the error function is taken out meanwhile.
  // Every exit is a break, which leads to the line that puts it back.
  EmsState.ErrorFunc = nullptr;
  for (;;) {
    // Only the slot is charged to the conventional heap, as the frame lies in expanded memory.
    // With a reserve of 1000 the loop goes on at 1033 bytes free and stops at 1032.
    if (!(static_cast<int64_t>(HeapFreeTotal()) > reserve + SlotCost)) break;
    if (!HeapHasRoom(PageSlotCharge)) break;
    if (Engine.SlotCount >= limit) break;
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
  EmsState.ErrorFunc = savedErrorFunc;
}

void TakeConventionalFrames(int64_t reserve, uint32_t limit) {
  for (;;) {
    if (!(static_cast<int64_t>(HeapFreeTotal()) >= reserve + ConventionalFrameCost)) break;
    if (!HeapHasRoom(PageFrameSize)) break;
    // SlotCount already includes the EMS frames, so the limit is for both kinds together.
    if (Engine.SlotCount >= limit) break;
    auto* frame = static_cast<uint8_t*>(HeapGet(PageFrameSize));
    if (frame == nullptr) break;
    if (!HeapHasRoom(PageSlotCharge)) {
      // No slot owns the frame yet, so ReleasePageBuffer would never find it; it has to be given
      // back here.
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
  Engine.EngineBusy = false;
  Engine.OpenStoreList = nullptr;
  Engine.SavedMapping = 0;
  DosVersionNumber version = ServiceTable.DosVersion();
  // DOS 3.30 gives 3 * 256 + 30 = 798, which is 0x031E, and passes; 3.20 gives 788 and does not.
  Engine.UseCommitFile = version.Major * 256 + version.Minor >= DosVersionWithCommit;
}

PageSlot* AddPageSlot(bool inEms, FrameRef frame) {
  void* memory = HeapGet(PageSlotCharge, sizeof(PageSlot));
  if (memory == nullptr) return nullptr;
  auto* slot = new (memory) PageSlot();
  if (Engine.SlotTable.empty()) Engine.SlotTable.push_back(nullptr);  // number 0 names no slot
  Engine.SlotTable.push_back(slot);
  ++Engine.SlotCount;
  slot->Owner = nullptr;
  slot->Dirty = false;
  slot->Logged = false;
  slot->InEms = inEms;
  slot->Frame = frame;
  if (Engine.SlotCount == 1) {
    Engine.RingHead = slot;
    slot->Prev = slot;
    slot->Next = slot;
  } else {
    // Slots added as A, B, C stand in the ring as A, C, B: A stays the head and is reused first.
    slot->Next = Engine.RingHead->Next;
    slot->Prev = Engine.RingHead;
    Engine.RingHead->Next->Prev = slot;
    Engine.RingHead->Next = slot;
  }
  return slot;
}

int32_t SizePageBuffer(int32_t heapReserve, uint16_t emsFrameLimit) {
  // The old ring is dropped here without being freed, so a caller that still has one must call
  // ReleasePageBuffer first.
  Engine.SlotCount = 0;
  Engine.RingHead = nullptr;
  Engine.SlotTable.clear();
  bool topUpOnly = heapReserve >= TopUpOnlyBit;
  if (topUpOnly) heapReserve -= TopUpOnlyBit;
  int64_t reserve = heapReserve;

  if (emsFrameLimit > 0) TakeEmsFrames(reserve, emsFrameLimit);
  uint16_t emsFrames = Engine.SlotCount;
  uint32_t limit = 65535;
  // With 3 EMS frames the limit is 8 and at most 5 conventional frames follow; with 20 it is 20
  // and none do.
  if (topUpOnly) limit = emsFrames < MinimumFrames ? MinimumFrames : emsFrames;
  TakeConventionalFrames(reserve, limit);

  uint32_t conventionalFrames = Engine.SlotCount - emsFrames;
  // 3 EMS and 5 conventional frames give 0x00030005. This is computed before a release sets
  // SlotCount to 0, so the counts are returned even on failure.
  auto counts = static_cast<int32_t>((static_cast<uint32_t>(emsFrames) << 16) | conventionalFrames);
  if (Engine.SlotCount < MinimumFrames) {
    ReleasePageBuffer();
    Fail(ResultTooFewFrames);
  }
  return counts;
}

void ReleasePageBuffer() {
  if (Engine.RingHead == nullptr) return;
  // Starting behind the head and ending with it keeps the head valid for the comparison until the
  // last round.
  PageSlot* slot = Engine.RingHead->Next;
  for (;;) {
    PageSlot* next = slot->Next;
    bool last = slot == Engine.RingHead;
    FreeFrame(slot);
    FreeSlot(slot);
    if (last) break;
    slot = next;
  }
  Engine.RingHead = nullptr;
  Engine.SlotCount = 0;
  Engine.SlotTable.clear();
}

}  // namespace offsweep
