#include "engine/file/storefile.h"

#include <cstdint>
#include <cstring>

#include "engine/engine_state.h"
#include "platform/dos/dos_codes.h"
#include "platform/dos/dos_functions.h"
#include "platform/dos/dos_service_table.h"
#include "platform/dos/emulated_dos.h"
#include "platform/runtime/runtime.h"

namespace offsweep {

namespace {

// Largest piece of one transfer: it fits in one 64 KB segment from a paragraph boundary.
constexpr int32_t TransferPiece = 65520;

// How a step turns a DOS error code into a result code.
enum class ErrorTable { Create, Open, Handle, Delete };

uint16_t ResultForDosError(ErrorTable table, uint16_t dosError) {
  switch (table) {
    case ErrorTable::Create:
      if (dosError == DosPathNotFound) return ResultPathNotFound;
      if (dosError == DosTooManyOpenFiles) return ResultTooManyOpenFiles;
      break;
    case ErrorTable::Open:
      if (dosError == DosFileNotFound) return ResultFileNotFound;
      if (dosError == DosPathNotFound) return ResultPathNotFound;
      if (dosError == DosTooManyOpenFiles) return ResultTooManyOpenFiles;
      if (dosError == DosInvalidAccessCode) return ResultInvalidAccessCode;
      break;
    case ErrorTable::Handle:
      if (dosError == DosInvalidHandle) return ResultInvalidHandle;
      break;
    case ErrorTable::Delete:
      if (dosError == DosFileNotFound) return ResultFileNotFound;
      if (dosError == DosPathNotFound) return ResultPathNotFound;
      break;
  }
  return ResultDosError;
}

// The common discipline of every file step: the call, then the pending drive-not-ready
// check, then the DOS error. True when the call's results may be used.
bool RunFileStep(Registers& regs, bool direct, ErrorTable table) {
  if (direct) {
    EmulatedDosCall(regs);
  } else {
    ServiceTable.DosCall(regs);
  }
  if (TakePendingFailure()) return false;
  if (CarrySet(regs)) {
    Fail(ResultForDosError(table, regs.AX));
    return false;
  }
  return true;
}

// A create or open that DOS carried out but that a pending drive-not-ready result fails gives
// its handle straight back, so that a failed step leaves nothing open. The close's own outcome
// is not looked at: the step has already failed with 10110.
void CloseGrantedHandle(uint16_t handle) {
  Registers regs = RegistersFor(DosClose);
  regs.BX = handle;
  ServiceTable.DosCall(regs);
}

// Lends a name to DOS: the register set takes the NUL-terminated name.
void SetName(Registers& regs, StoreFile& file) {
  file.Name[StoreFileNameLength] = '\0';
  regs.Pointer = file.Name;
}

// A seek by `method` (SeekFromPosition or SeekFromEnd) by 0 bytes: the position it gives
// (0 on failure).
bool SeekByNothing(StoreFile& file, uint8_t method, int32_t& position) {
  Registers regs = RegistersFor(DosSeek);
  SetLowByte(regs.AX, method);
  regs.BX = file.Handle;
  position = 0;
  if (!RunFileStep(regs, false, ErrorTable::Handle)) return false;
  position = static_cast<int32_t>((static_cast<uint32_t>(regs.DX) << 16) | regs.AX);
  return true;
}

}  // namespace

int32_t PositionInRange(int32_t n, int32_t stride, int32_t offset, int32_t count) {
  int64_t position = int64_t{n} * stride + offset;
  if (position < 0 || count < 0 || position + count > int64_t{INT32_MAX} + 1) return -1;
  return static_cast<int32_t>(position);
}

int32_t CheckedPosition(int32_t n, int32_t stride, int32_t offset, int32_t count) {
  int32_t position = PositionInRange(n, stride, offset, count);
  if (position < 0) Fail(ResultDosError);
  return position;
}

void AssignStoreFile(StoreFile& file, std::string_view name) {
  size_t n =
      name.size() < static_cast<size_t>(StoreFileNameLength) ? name.size() : StoreFileNameLength;
  std::memset(file.Name, 0, sizeof file.Name);
  if (n > 0) std::memcpy(file.Name, name.data(), n);
  file.Handle = NotOpenHandle;
}

bool TakePendingFailure() {
  bool notReady = Engine.DriveNotReady;
  // The run time's pending result is read (and so cleared) only when the hook saw nothing.
  if (!notReady) notReady = IOResult() == IOResultDriveNotReady;
  if (!notReady) return false;
  Engine.DriveNotReady = false;
  Fail(ResultDriveNotReady);
  return true;
}

bool CreateStoreFile(StoreFile& file) {
  Registers regs = RegistersFor(DosCreate);
  regs.CX = 0;  // normal attributes
  SetName(regs, file);
  if (RunFileStep(regs, false, ErrorTable::Create)) {
    file.Handle = regs.AX;
    return true;
  }
  if (!CarrySet(regs)) CloseGrantedHandle(regs.AX);
  return false;
}

bool OpenStoreFile(StoreFile& file, bool readOnly) {
  Registers regs = RegistersFor(DosOpen);
  SetLowByte(regs.AX, readOnly ? AccessRead : AccessReadWrite);  // sharing mode 0 (compatibility)
  SetName(regs, file);
  if (RunFileStep(regs, false, ErrorTable::Open)) {
    file.Handle = regs.AX;
    return true;
  }
  if (!CarrySet(regs)) CloseGrantedHandle(regs.AX);
  return false;
}

bool CloseStoreFile(StoreFile& file) {
  Registers regs = RegistersFor(DosClose);
  regs.BX = file.Handle;
  const bool closed = RunFileStep(regs, false, ErrorTable::Handle);
  // A close that DOS carried out frees the number even when a pending drive-not-ready result
  // fails the step: DOS hands that number to the next file opened.
  if (closed || !CarrySet(regs)) file.Handle = NotOpenHandle;
  return closed;
}

bool DeleteStoreFile(StoreFile& file) {
  Registers regs = RegistersFor(DosDelete);
  SetName(regs, file);
  return RunFileStep(regs, false, ErrorTable::Delete);
}

bool SeekStoreFile(StoreFile& file, int32_t position) {
  Registers regs = RegistersFor(DosSeek);
  SetLowByte(regs.AX, SeekFromStart);
  regs.BX = file.Handle;
  uint32_t offset = static_cast<uint32_t>(position);
  regs.CX = static_cast<uint16_t>(offset >> 16);
  regs.DX = static_cast<uint16_t>(offset & 0xFFFF);
  return RunFileStep(regs, true, ErrorTable::Handle);
}

bool StoreFileSize(StoreFile& file, int32_t& size) {
  return SeekByNothing(file, SeekFromEnd, size);
}

bool StoreFilePosition(StoreFile& file, int32_t& position) {
  return SeekByNothing(file, SeekFromPosition, position);
}

bool ReadStoreFileExact(StoreFile& file, uint8_t* buffer, uint16_t count) {
  Registers regs = RegistersFor(DosRead);
  regs.BX = file.Handle;
  regs.CX = count;
  regs.Pointer = buffer;
  if (!RunFileStep(regs, true, ErrorTable::Handle)) return false;
  if (regs.AX >= count) return true;
  Fail(ResultReadShort);
  return false;
}

bool WriteStoreFile(StoreFile& file, const uint8_t* buffer, uint16_t count) {
  Registers regs = RegistersFor(DosWrite);
  regs.BX = file.Handle;
  regs.CX = count;
  // DOS only reads from the buffer of a write.
  regs.Pointer = const_cast<uint8_t*>(buffer);
  if (!RunFileStep(regs, true, ErrorTable::Handle)) return false;
  if (regs.AX >= count) return true;
  Fail(ResultWriteShort);
  return false;
}

bool ReadStoreFileAt(StoreFile& file, int32_t position, int32_t count, uint8_t* buffer) {
  if (!SeekStoreFile(file, position)) return false;
  while (count > TransferPiece) {
    if (!ReadStoreFileExact(file, buffer, static_cast<uint16_t>(TransferPiece))) return false;
    buffer += TransferPiece;
    count -= TransferPiece;
  }
  return ReadStoreFileExact(file, buffer,
                            static_cast<uint16_t>(static_cast<uint32_t>(count) & 0xFFFF));
}

bool WriteStoreFileAt(StoreFile& file, int32_t position, int32_t count, const uint8_t* buffer) {
  if (!SeekStoreFile(file, position)) return false;
  while (count > TransferPiece) {
    if (!WriteStoreFile(file, buffer, static_cast<uint16_t>(TransferPiece))) return false;
    buffer += TransferPiece;
    count -= TransferPiece;
  }
  return WriteStoreFile(file, buffer, static_cast<uint16_t>(static_cast<uint32_t>(count) & 0xFFFF));
}

namespace {

// How a flush went: whether it succeeded, and whether the file stayed open (what
// FlushStoreFile returns).
struct FlushOutcome {
  bool Ok = true;
  bool InPlace = true;
};

FlushOutcome FlushFile(StoreFile& file) {
  if (Engine.UseCommitFile) {
    // A commit is a file step like the others: a drive not ready is taken here, and a failure
    // is the flush's own. Only a DOS without the call (error 1) is flushed the older way.
    Registers regs = RegistersFor(DosCommit);
    regs.BX = file.Handle;
    ServiceTable.DosCall(regs);
    if (TakePendingFailure()) return {false, true};
    if (!CarrySet(regs)) return {true, true};
    if (regs.AX != DosInvalidFunction) {
      Fail(ResultForDosError(ErrorTable::Handle, regs.AX));
      return {false, true};
    }
  }
  Registers dup = RegistersFor(DosDuplicate);
  dup.BX = file.Handle;
  ServiceTable.DosCall(dup);
  if (!CarrySet(dup)) {
    // Closing a duplicate makes DOS write the file's buffers and directory entry while the
    // file stays open through the original handle.
    Registers close = RegistersFor(DosClose);
    close.BX = dup.AX;
    ServiceTable.DosCall(close);
    if (!CarrySet(close)) return {true, true};
    Fail(close.AX == DosInvalidHandle ? ResultInvalidHandle : ResultDosError);
    return {false, true};
  }
  const bool reopened = CloseStoreFile(file) && OpenStoreFile(file, false);
  return {reopened, false};
}

}  // namespace

bool FlushStoreFile(StoreFile& file) { return FlushFile(file).InPlace; }

bool CommitStoreFile(StoreFile& file) { return FlushFile(file).Ok; }

bool FlushStoreFileAtEnd(StoreFile& file) {
  const FlushOutcome flush = FlushFile(file);
  if (!flush.Ok) return false;
  int32_t end = 0;
  return flush.InPlace || StoreFileSize(file, end);
}

}  // namespace offsweep
