// Where a slot's frame can be reached now: a conventional frame is its own address; a frame
// in expanded memory is mapped into the EMS page frame first.
#include "engine/engine_state.h"
#include "engine/pagebuffer/pagebuffer.h"
#include "platform/machine/real_memory.h"

namespace offsweep {

namespace {

constexpr uint8_t NoSavedMapping = 255;  // what the EMS heap answers when it cannot save

}  // namespace

void SaveCallersMapping() {
  uint8_t saveSlot = EmsSaveMapping();
  if (saveSlot != NoSavedMapping) Engine.SavedMapping = saveSlot;
}

// The caller's EMS mapping is saved once per engine operation, at the first expanded-memory
// frame it touches; LeaveEngine gives it back. With no expanded-memory slot the EMS heap is
// never called.
uint8_t* FrameAddress(PageSlot* slot) {
  if (!slot->InEms) return slot->Frame.Address;
  if (Engine.EmsInUse && Engine.SavedMapping == 0) SaveCallersMapping();
  FarPointer mapped = EmsMapBlock(slot->Frame.Block);
  if (IsNilPointer(mapped)) return nullptr;
  return RealAddress(mapped.Segment, mapped.Offset, PageFrameSize);
}

uint8_t* FrameAddressOrFail(PageSlot* slot) {
  uint8_t* frame = FrameAddress(slot);
  if (frame == nullptr) Fail(ResultDosError);
  return frame;
}

}  // namespace offsweep
