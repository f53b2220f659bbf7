#include "platform/dos/emulated_dos_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/dos/dos_state.h"
#include "platform/dos/emulated_dos_errors.h"
#include "platform/dos/emulated_dos_handles.h"
#include "platform/dos/emulated_dos_host.h"
#include "platform/dos/emulated_dos_names.h"
#include "platform/host/host_calls.h"
#include "platform/host/host_files.h"

namespace offsweep {

namespace {

// File attributes as DOS reports and takes them.
constexpr uint16_t AttributeReadOnly = 0x01;
constexpr uint16_t AttributeVolumeLabel = 0x08;
constexpr uint16_t AttributeDirectory = 0x10;

constexpr HostCallRules ReadRules{HostAccess::Read, true, false};
constexpr HostCallRules WriteRules{HostAccess::Write, true, false};
// Only a transfer may be ignored: it then succeeds having moved nothing. Any other call that
// the handler says to ignore fails, since success would claim a handle, a flush or an effect
// that did not happen.
constexpr HostCallRules TransferReadRules{HostAccess::Read, true, true};
constexpr HostCallRules TransferWriteRules{HostAccess::Write, true, true};
// The descriptor is gone whatever close answers, so a close is never made twice.
constexpr HostCallRules CloseRules{HostAccess::Write, false, false};

// An error number (0: none) as a host call answers: 0, or -1 with errno set.
long AnswerOfHostCall(int error) {
  if (error == 0) return 0;
  errno = error;
  return -1;
}

// Reads and resolves the name at regs.Pointer. On failure answers the call and returns false.
bool ResolveCallName(Registers& regs, const std::string& name, ResolvedName& resolved) {
  const HostCallResult lookup = RunHostCall(
      [&]() -> long {
        resolved = ResolveDosName(name, DosCurrentDirectory());
        return AnswerOfHostCall(resolved.HostErrno);
      },
      ReadRules);
  if (!lookup.Ok) {
    FailDosCall(regs, lookup.Error);
    return false;
  }
  if (resolved.Error != 0) {
    FailDosCall(regs, resolved.Error);
    return false;
  }
  return true;
}

// Whether an existing entry may be opened as a file: only regular files, and for writing only
// those without the read-only attribute. Directories, FIFOs and host devices are access
// denied (a FIFO would otherwise block the open).
uint16_t CheckOpenableEntry(const std::string& path, bool forWriting) {
  HostEntry entry;
  if (LookAtHostEntry(path, true, entry) != 0) return 0;  // the open itself reports it
  if (entry.Kind != HostEntryKind::Regular) return DosAccessDenied;
  if (forWriting && entry.ReadOnly) return DosAccessDenied;
  return 0;
}

// Opens a regular host file; on failure answers the call and returns -1.
int OpenRegularHostFile(Registers& regs, const std::string& path, uint32_t flags,
                        HostCallRules rules) {
  const HostCallResult opened = RunHostCall(
      [&]() -> long {
        // A file opened for reading only keeps its access time, so that a run that only
        // reads leaves every time stamp as it was. Only the owner may ask for that; anyone
        // else opens it the usual way.
        if (flags == HostOpenRead) {
          const long fd = HostOpen(path.c_str(), flags | HostOpenKeepAccessTime);
          if (fd >= 0 || errno != EPERM) return fd;
        }
        return HostOpen(path.c_str(), flags);
      },
      rules);
  if (!opened.Ok) {
    FailDosCall(regs, opened.Error);
    return -1;
  }
  const int fd = static_cast<int>(opened.Value);
  HostEntry entry;
  // Something other than a regular file may have taken the name since it was checked.
  if (LookAtOpenHostFile(fd, entry) != 0 || entry.Kind != HostEntryKind::Regular) {
    HostClose(fd);
    FailDosCall(regs, DosAccessDenied);
    return -1;
  }
  return fd;
}

void AttachNewOpenFile(Registers& regs, uint16_t handle, OpenKind kind, int fd, uint8_t access,
                       const std::string& name) {
  auto file = std::make_shared<OpenFile>();
  file->Kind = kind;
  file->Fd = fd;
  file->Access = access;
  file->Name = name;
  AttachDosHandle(handle, file);
  regs.AX = handle;
  SucceedDosCall(regs);
}

// Reads the name of a create or open; answers the call and returns false when it is unusable.
bool ReadCallName(Registers& regs, std::string& name) {
  if (ReadDosName(regs.Pointer, name)) return true;
  FailDosCall(regs, DosPathNotFound);
  return false;
}

void OpenByName(Registers& regs, uint8_t access, bool create) {
  std::string name;
  if (!ReadCallName(regs, name)) return;
  const uint16_t handle = FreeDosHandle();
  if (handle == NoDosHandle) return FailDosCall(regs, DosTooManyOpenFiles);
  if (IsDosDeviceName(name))
    return AttachNewOpenFile(regs, handle, OpenKind::Device, -1, access, name);

  ResolvedName resolved;
  if (!ResolveCallName(regs, name, resolved)) return;
  if (!create && !resolved.Exists) return FailDosCall(regs, DosFileNotFound);
  if (resolved.Exists) {
    const uint16_t refusal = CheckOpenableEntry(resolved.HostPath, access != AccessRead);
    if (refusal != 0) return FailDosCall(regs, refusal);
  }

  uint32_t flags = access == AccessRead    ? HostOpenRead
                   : access == AccessWrite ? HostOpenWrite
                                           : HostOpenRead | HostOpenWrite;
  if (create) {
    flags |= HostOpenCreate;
    if ((regs.CX & AttributeReadOnly) != 0) flags |= HostOpenNewReadOnly;
  }
  const int fd =
      OpenRegularHostFile(regs, resolved.HostPath, flags, create ? WriteRules : ReadRules);
  if (fd < 0) return;
  AttachNewOpenFile(regs, handle, OpenKind::File, fd, access, name);
}

OpenFile* HandleOrFail(Registers& regs) {
  OpenFile* file = FindDosHandle(regs.BX);
  if (file == nullptr) FailDosCall(regs, DosInvalidHandle);
  return file;
}

// One transfer's host call. The DOS function makes the first attempt itself, straight on the
// file it was called for; a retry after EINTR or a critical error (made by RecoverHostCall)
// finds the file by its handle again: an interrupt 24h handler runs between attempts, and a
// file it closed makes the retry fail as a bad handle instead of reaching memory that is
// gone. `File` is the file that the last attempt used.
struct TransferCall {
  uint16_t Handle = 0;
  void* Buffer = nullptr;  // only read from by a write
  size_t Count = 0;
  OpenFile* File = nullptr;
};

// The file of a retry, or nullptr with errno EBADF.
OpenFile* TransferFile(TransferCall& call) {
  call.File = FindDosHandle(call.Handle);
  if (call.File != nullptr && call.File->Kind == OpenKind::File) return call.File;
  errno = EBADF;
  return nullptr;
}

bool IsDiskFullError(int error) {
#ifdef EDQUOT  // a quota, where the host has them apart from a full disk
  if (error == EDQUOT) return true;
#endif
  return error == ENOSPC || error == EFBIG;
}

long ReadAttempt(void* context) {
  auto& call = *static_cast<TransferCall*>(context);
  const OpenFile* file = TransferFile(call);
  if (file == nullptr) return -1;
  return HostPread(file->Fd, call.Buffer, call.Count, file->Position);
}

// A full disk is a short write, as on DOS: the caller sees the count.
long WriteOnHost(const OpenFile& file, const void* buffer, size_t count) {
  const long moved = HostPwrite(file.Fd, buffer, count, file.Position);
  return (moved < 0 && IsDiskFullError(errno)) ? 0 : moved;
}

long WriteAttempt(void* context) {
  auto& call = *static_cast<TransferCall*>(context);
  const OpenFile* file = TransferFile(call);
  if (file == nullptr) return -1;
  return WriteOnHost(*file, call.Buffer, call.Count);
}

long TruncateAttempt(void* context) {
  auto& call = *static_cast<TransferCall*>(context);
  const OpenFile* file = TransferFile(call);
  if (file == nullptr) return -1;
  return HostFtruncate(file->Fd, file->Position);
}

// The size of the file at `fd` into `size` for a seek from its end. Returns the seek's file,
// taken from the table again since the interrupt 24h chain may have run meanwhile, or nullptr
// once it has answered the call with a failure.
OpenFile* FileSizeOrFail(Registers& regs, int fd, int64_t& size) {
  HostEntry entry;
  const HostCallResult sized = RunHostCall(
      [fd, &entry]() -> long { return AnswerOfHostCall(LookAtOpenHostFile(fd, entry)); },
      ReadRules);
  if (!sized.Ok) {
    FailDosCall(regs, sized.Error);
    return nullptr;
  }
  size = entry.Size;
  return HandleOrFail(regs);
}

void FinishHostCall(Registers& regs, const HostCallResult& result) {
  if (result.Ok) {
    SucceedDosCall(regs);
  } else {
    FailDosCall(regs, result.Error);
  }
}

}  // namespace

void SucceedDosCall(Registers& regs) {
  regs.Flags = static_cast<uint16_t>(regs.Flags & ~CarryFlag);
}

void FailDosCall(Registers& regs, uint16_t code) {
  regs.Flags |= CarryFlag;
  regs.AX = code;
}

void DosCreateFile(Registers& regs) {
  if ((regs.CX & (AttributeVolumeLabel | AttributeDirectory)) != 0) {
    return FailDosCall(regs, DosAccessDenied);
  }
  OpenByName(regs, AccessReadWrite, true);
}

void DosOpenFile(Registers& regs) {
  // The sharing and inheritance bits above the low three are accepted and ignored.
  const uint8_t access = LowByte(regs.AX) & 0x07;
  if (access > AccessReadWrite) return FailDosCall(regs, DosInvalidAccessCode);
  OpenByName(regs, access, false);
}

void DosCloseHandle(Registers& regs) {
  if (regs.BX < FirstFileHandle) return SucceedDosCall(regs);
  const std::shared_ptr<OpenFile> file = DetachDosHandle(regs.BX);
  if (file == nullptr) return FailDosCall(regs, DosInvalidHandle);
  if (file->Kind != OpenKind::File) return SucceedDosCall(regs);
  if (file->Handles > 0) {
    // Still open through a duplicate: closing one handle flushes the file.
    const int fd = file->Fd;
    return FinishHostCall(regs, RunHostCall([fd] { return HostFsync(fd); }, WriteRules));
  }
  const int fd = std::exchange(file->Fd, -1);
  FinishHostCall(regs, RunHostCall(
                           [fd]() -> long {
                             const long result = HostClose(fd);
                             return (result < 0 && errno == EINTR) ? 0 : result;
                           },
                           CloseRules));
}

void DosReadHandle(Registers& regs, uint16_t limit) {
  OpenFile* file = HandleOrFail(regs);
  if (file == nullptr) return;
  if (file->Kind != OpenKind::File) {
    regs.AX = 0;
    return SucceedDosCall(regs);
  }
  if (file->Access == AccessWrite) return FailDosCall(regs, DosAccessDenied);
  const uint16_t count = std::min(regs.CX, limit);
  if (count > 0 && regs.Pointer == nullptr) return FailDosCall(regs, DosAccessDenied);
  TransferCall call{regs.BX, regs.Pointer, count, file};
  const long value = HostPread(file->Fd, call.Buffer, count, file->Position);
  HostCallResult result{true, false, value, 0};
  if (value < 0) result = RecoverHostCall(ReadAttempt, &call, TransferReadRules);
  if (!result.Ok) return FailDosCall(regs, result.Error);
  // An ignored failure moved nothing; the handler that said so may even have closed the file.
  if (!result.Ignored) call.File->Position += result.Value;
  regs.AX = static_cast<uint16_t>(result.Value);
  SucceedDosCall(regs);
}

void DosWriteHandle(Registers& regs, uint16_t limit) {
  OpenFile* file = HandleOrFail(regs);
  if (file == nullptr) return;
  if (file->Kind != OpenKind::File) {
    regs.AX = regs.CX;  // the standard devices and named devices take everything
    return SucceedDosCall(regs);
  }
  if (file->Access == AccessRead) return FailDosCall(regs, DosAccessDenied);
  TransferCall call{regs.BX, regs.Pointer, 0, file};
  if (regs.CX == 0) {
    // A write of no bytes sets the file's length to the position.
    const HostCallResult result = RunHostCallWith(TruncateAttempt, &call, TransferWriteRules);
    if (!result.Ok) return FailDosCall(regs, result.Error);
    regs.AX = 0;
    return SucceedDosCall(regs);
  }
  const uint16_t count = std::min(regs.CX, limit);
  if (regs.Pointer == nullptr) return FailDosCall(regs, DosAccessDenied);
  long written = 0;
  if (count > 0) {
    call.Count = count;
    const long value = WriteOnHost(*file, call.Buffer, count);
    HostCallResult result{true, false, value, 0};
    if (value < 0) result = RecoverHostCall(WriteAttempt, &call, TransferWriteRules);
    if (!result.Ok) return FailDosCall(regs, result.Error);
    written = result.Value;
    // An ignored failure moved nothing; the handler that said so may even have closed the file.
    if (!result.Ignored) call.File->Position += written;
  }
  regs.AX = static_cast<uint16_t>(written);
  SucceedDosCall(regs);
}

void DosDeleteFile(Registers& regs) {
  std::string name;
  if (!ReadCallName(regs, name)) return;
  if (IsDosDeviceName(name)) return FailDosCall(regs, DosAccessDenied);
  ResolvedName resolved;
  if (!ResolveCallName(regs, name, resolved)) return;
  if (!resolved.Exists) return FailDosCall(regs, DosFileNotFound);
  HostEntry entry;
  if (LookAtHostEntry(resolved.HostPath, false, entry) == 0) {
    if (entry.Kind == HostEntryKind::Directory) return FailDosCall(regs, DosAccessDenied);
    if (entry.Kind == HostEntryKind::Regular && entry.ReadOnly)
      return FailDosCall(regs, DosAccessDenied);
  }
  const std::string& path = resolved.HostPath;
  FinishHostCall(regs, RunHostCall([&]() -> long { return HostUnlink(path.c_str()); }, WriteRules));
}

void DosSeekHandle(Registers& regs) {
  const uint8_t method = LowByte(regs.AX);
  if (method > SeekFromEnd) return FailDosCall(regs, DosInvalidFunction);
  OpenFile* file = HandleOrFail(regs);
  if (file == nullptr) return;
  if (file->Kind != OpenKind::File) {
    regs.DX = 0;
    regs.AX = 0;
    return SucceedDosCall(regs);
  }
  const auto offset = static_cast<int32_t>((static_cast<uint32_t>(regs.CX) << 16) | regs.DX);
  int64_t base = 0;
  if (method == SeekFromPosition) base = file->Position;
  if (method == SeekFromEnd) {
    file = FileSizeOrFail(regs, file->Fd, base);
    if (file == nullptr) return;
  }
  const int64_t target = base + offset;
  if (target < 0 || target > INT32_MAX) return FailDosCall(regs, DosSeekError);
  file->Position = target;
  regs.DX = static_cast<uint16_t>(target >> 16);
  regs.AX = static_cast<uint16_t>(target & 0xFFFF);
  SucceedDosCall(regs);
}

void DosGetAttributes(Registers& regs) {
  // Only getting is provided (AL = 0); setting attributes is not.
  if (LowByte(regs.AX) != 0) return FailDosCall(regs, DosInvalidFunction);
  std::string name;
  if (!ReadCallName(regs, name)) return;
  ResolvedName resolved;
  if (!ResolveCallName(regs, name, resolved)) return;
  if (!resolved.Exists) return FailDosCall(regs, DosFileNotFound);
  HostEntry entry;
  const std::string& path = resolved.HostPath;
  const HostCallResult result = RunHostCall(
      [&]() -> long { return AnswerOfHostCall(LookAtHostEntry(path, true, entry)); }, ReadRules);
  if (!result.Ok) return FailDosCall(regs, result.Error);
  uint16_t attributes = 0;
  if (entry.Kind == HostEntryKind::Directory) attributes |= AttributeDirectory;
  if (entry.ReadOnly) attributes |= AttributeReadOnly;
  regs.CX = attributes;
  SucceedDosCall(regs);
}

void DosDuplicateHandle(Registers& regs) {
  const std::shared_ptr<OpenFile> file = LookupDosHandle(regs.BX);
  if (file == nullptr) return FailDosCall(regs, DosInvalidHandle);
  const uint16_t handle = FreeDosHandle();
  if (handle == NoDosHandle) return FailDosCall(regs, DosTooManyOpenFiles);
  AttachDosHandle(handle, file);
  regs.AX = handle;
  SucceedDosCall(regs);
}

void DosCommitHandle(Registers& regs) {
  const OpenFile* file = HandleOrFail(regs);
  if (file == nullptr) return;
  if (file->Kind != OpenKind::File) return SucceedDosCall(regs);
  const int fd = file->Fd;
  FinishHostCall(regs, RunHostCall([fd] { return HostFsync(fd); }, WriteRules));
}

}  // namespace offsweep
