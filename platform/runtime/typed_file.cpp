// Typed files of fixed-size records, reached through the emulated DOS directly. Every
// operation first looks at the pending input/output result and does nothing while one is
// pending; a failure leaves its code pending (the DOS error code, or 150 + the critical-error
// code after a critical error, which makes a drive that is not ready 152).
#include <cstdint>
#include <string>

#include "platform/dos/dos_functions.h"
#include "platform/dos/emulated_dos.h"
#include "platform/runtime/runtime.h"

namespace offsweep {

namespace {

// Makes the call; on failure leaves its code pending and returns false.
bool CallDos(Registers& regs) {
  EmulatedDosCall(regs);
  if (!CarrySet(regs)) return true;
  SetPendingIOResult(regs.AX);
  return false;
}

bool CloseHandle(TypedFile& file) {
  Registers regs = RegistersFor(DosClose);
  regs.BX = file.Handle;
  if (!CallDos(regs)) return false;
  file.IsOpen = false;
  file.Handle = 0;
  return true;
}

// The operations that need an open file: true when the call may go on.
bool ReadyForTransfer(const TypedFile& file) {
  if (IOResultPending()) return false;
  if (!file.IsOpen) {
    SetPendingIOResult(IOResultFileNotOpen);
    return false;
  }
  return true;
}

}  // namespace

// Binding a name to a file that is still open would lose its handle, so that file is closed
// first; the outcome of that close is not kept.
void AssignFile(TypedFile& file, std::string_view name) {
  if (file.IsOpen) {
    Registers regs = RegistersFor(DosClose);
    regs.BX = file.Handle;
    EmulatedDosCall(regs);
  }
  file.IsOpen = false;
  file.Handle = 0;
  file.RecordSize = 0;
  file.Name = std::string(name);
}

void ResetFile(TypedFile& file, uint16_t recordSize) {
  if (IOResultPending()) return;
  if (file.IsOpen && !CloseHandle(file)) return;
  std::string name = file.Name;  // DOS takes a NUL-terminated name
  Registers regs = RegistersFor(DosOpen);
  SetLowByte(regs.AX, RunTime.FileMode);
  regs.Pointer = name.data();
  if (!CallDos(regs)) return;
  file.Handle = regs.AX;
  file.IsOpen = true;
  file.RecordSize = recordSize;
}

void SeekFile(TypedFile& file, int32_t record) {
  if (!ReadyForTransfer(file)) return;
  const int64_t position = static_cast<int64_t>(record) * file.RecordSize;
  if (record < 0 || position > INT32_MAX) {
    SetPendingIOResult(SeekOutOfRange);
    return;
  }
  const uint32_t offset = static_cast<uint32_t>(position);
  Registers regs = RegistersFor(DosSeek);
  regs.BX = file.Handle;
  regs.CX = static_cast<uint16_t>(offset >> 16);
  regs.DX = static_cast<uint16_t>(offset & 0xFFFF);
  CallDos(regs);
}

void ReadFile(TypedFile& file, void* record) {
  if (!ReadyForTransfer(file)) return;
  if (file.RecordSize == 0) return;
  Registers regs = RegistersFor(DosRead);
  regs.BX = file.Handle;
  regs.CX = file.RecordSize;
  regs.Pointer = record;
  if (!CallDos(regs)) return;
  if (regs.AX < file.RecordSize) SetPendingIOResult(IOResultReadPastEnd);
}

void CloseFile(TypedFile& file) {
  if (!ReadyForTransfer(file)) return;
  CloseHandle(file);
}

// ---- The pending input/output result ---------------------------------------------------
// A failing typed-file operation leaves its code here; until it is read, every further
// typed-file operation does nothing, so a sequence of calls stops at its first failure and the
// caller finds that failure's code.
uint16_t IOResult() {
  const uint16_t code = RunTime.PendingResult;
  RunTime.PendingResult = 0;
  return code;
}

void SetPendingIOResult(uint16_t code) { RunTime.PendingResult = code; }

bool IOResultPending() { return RunTime.PendingResult != 0; }

}  // namespace offsweep
