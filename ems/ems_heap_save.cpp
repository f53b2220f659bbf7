// Saving and restoring the caller's mapping in the save areas of the eight data handles,
// together with copies of the physical-page map and order that belong to it.
#include "ems/ems_driver.h"
#include "ems/ems_heap_state.h"

namespace offsweep {

namespace {

// EmsFunctionSaveMap or EmsFunctionRestoreMap with the handle of handle-table entry `entry`.
bool CallWithHandleOf(uint8_t function, int entry) {
  Registers regs;
  ClearRegisters(regs);
  regs.DX = HandleEntry(entry).Handle;
  return EmsCall(function, regs) == EmsStatusOk;
}

}  // namespace

bool SaveMapUnder(int entry) {
  if (!CallWithHandleOf(EmsFunctionSaveMap, entry)) return false;
  HandleEntry(entry).Saved = true;
  return true;
}

bool RestoreMapFrom(int entry) {
  if (!CallWithHandleOf(EmsFunctionRestoreMap, entry)) return false;
  HandleEntry(entry).Saved = false;
  return true;
}

uint8_t EmsSaveMapping() {
  if (!EmsState.Ready) {
    ReportEmsError(ErrorNotReady);
    return NoSaveSlot;
  }
  for (int slot = FirstDataEntry; slot <= LastDataEntry; ++slot) {
    EmsHandleEntry& entry = HandleEntry(slot);
    if (entry.Saved) continue;
    if (!SaveMapUnder(slot)) {
      ReportEmsError(ErrorSaveFailed);
      return NoSaveSlot;
    }
    entry.MapCopy = EmsState.PhysMap;
    entry.OrderCopy = EmsState.PhysOrder;
    return static_cast<uint8_t>(slot);
  }
  ReportEmsError(ErrorNoSaveSlot);
  return NoSaveSlot;
}

void EmsRestoreMapping(uint8_t slot) {
  if (!EmsState.Ready) return ReportEmsError(ErrorNotReady);
  // A slot number that names no data handle touches nothing outside the handle table.
  if (slot < FirstDataEntry || slot > LastDataEntry) return ReportEmsError(ErrorBadSaveSlot);
  if (!RestoreMapFrom(slot)) return ReportEmsError(ErrorRestoreFailed);
  const EmsHandleEntry& entry = HandleEntry(slot);
  EmsState.PhysMap = entry.MapCopy;
  EmsState.PhysOrder = entry.OrderCopy;
}

}  // namespace offsweep
