// The host side of files on Windows: the host-call table's own entries, what an entry is,
// directory listings and the facts told about a file, over the Win32 calls. Names are UTF-8
// in the program and UTF-16 on the host. A descriptor is the C run time's number for a Win32
// handle (_open_osfhandle), so that the emulated DOS keeps small integers on every host; every
// transfer names its offset (OVERLAPPED), so the handle's own file pointer is never used.
// Files are opened sharing reads, writes and deletion with others, as POSIX hosts share every
// file: keeping two runs apart is the host file lock's work.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/host/host_calls.h"
#include "platform/host/host_files.h"
#include "platform/host/host_wide_text_windows.h"

namespace offsweep {

namespace {

constexpr DWORD ShareWithEveryone = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The most one ReadFile or WriteFile is asked to move.
constexpr size_t MaxTransfer = 0x40000000;

// Programs write their text as bytes: a line ends with LF alone in a pipe or a file, as on
// every other host, so that outputs compare line for line. Set before main runs.
[[gnu::constructor]] void UseBinaryStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

// The errno of the same meaning as a Windows error, so that the emulated DOS maps both hosts'
// failures to DOS errors in one place.
int ErrnoOfWindowsError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return ENOENT;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_DRIVE:
      return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_FILE_EXISTS:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_TOO_LARGE:
      return EFBIG;
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_UNIT:
      return ENXIO;
    case ERROR_BAD_NETPATH:
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_NETWORK_UNREACHABLE:
      return ENOTCONN;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    case ERROR_SECTOR_NOT_FOUND:
      return EIO;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EINVAL;
  }
}

// Sets errno from the thread's last Windows error; returns -1.
int FailFromLastError() {
  errno = ErrnoOfWindowsError(GetLastError());
  return -1;
}

HANDLE HandleOf(int fd) {
  if (fd < 0) return INVALID_HANDLE_VALUE;
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// A descriptor for `handle`, which it then owns; -1 (and the handle closed) when the run
// time's table is full.
int DescriptorOf(HANDLE handle, bool readOnly) {
  const int fd =
      _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | (readOnly ? _O_RDONLY : 0));
  if (fd < 0) {
    CloseHandle(handle);
    errno = EMFILE;
  }
  return fd;
}

OVERLAPPED At(int64_t position) {
  OVERLAPPED place{};
  place.Offset = static_cast<DWORD>(static_cast<uint64_t>(position) & 0xFFFFFFFFu);
  place.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(position) >> 32);
  return place;
}

enum class Direction : uint8_t { Read, Write };

// One ReadFile into `into` or WriteFile from `from` of up to `count` bytes at `position`: the
// bytes moved, 0 for a read at or past the end, or -1 with errno set.
int64_t Transfer(Direction direction, int fd, void* into, const void* from, size_t count,
                 int64_t position) {
  const HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  OVERLAPPED place = At(position);
  DWORD moved = 0;
  const auto asked = static_cast<DWORD>(count < MaxTransfer ? count : MaxTransfer);
  const bool reading = direction == Direction::Read;
  const BOOL done = reading ? ReadFile(handle, into, asked, &moved, &place)
                            : WriteFile(handle, from, asked, &moved, &place);
  if (!done) {
    if (reading && GetLastError() == ERROR_HANDLE_EOF) return 0;
    return FailFromLastError();
  }
  return moved;
}

HostEntryKind KindOf(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return HostEntryKind::Directory;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return HostEntryKind::Other;
  return HostEntryKind::Regular;
}

// Opens `path` as it stands, for a look only; INVALID_HANDLE_VALUE with the error kept.
HANDLE OpenToLook(const std::string& path, DWORD access) {
  std::wstring wide;
  if (!WideFromUtf8(path, wide)) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileW(wide.c_str(), access, ShareWithEveryone, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int SystemOpen(const char* path, uint32_t flags) {
  std::wstring wide;
  if (!WideFromUtf8(path, wide)) {
    errno = ENOENT;
    return -1;
  }
  const bool reads = (flags & HostOpenRead) != 0;
  const bool writes = (flags & HostOpenWrite) != 0;
  const DWORD access = (reads ? GENERIC_READ : 0) | (writes ? GENERIC_WRITE : 0);
  const bool create = (flags & HostOpenCreate) != 0;
  const DWORD attributes = create && (flags & HostOpenNewReadOnly) != 0 ? FILE_ATTRIBUTE_READONLY
                                                                        : FILE_ATTRIBUTE_NORMAL;
  // The access time is kept by a handle that may set the file's times, told to leave it
  // alone. A handle that may not is refused as POSIX refuses O_NOATIME (EPERM), and the
  // caller opens the usual way.
  const bool keepAccessTime = (flags & HostOpenKeepAccessTime) != 0;
  const HANDLE handle = CreateFileW(
      wide.c_str(), access | (keepAccessTime ? FILE_WRITE_ATTRIBUTES : 0), ShareWithEveryone,
      nullptr, create ? CREATE_ALWAYS : OPEN_EXISTING, attributes, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (keepAccessTime && GetLastError() == ERROR_ACCESS_DENIED) {
      errno = EPERM;
      return -1;
    }
    return FailFromLastError();
  }
  if (keepAccessTime) {
    const FILETIME leaveAlone{0xFFFFFFFF, 0xFFFFFFFF};
    SetFileTime(handle, nullptr, &leaveAlone, nullptr);
  }
  return DescriptorOf(handle, !writes);
}

int64_t SystemPread(int fd, void* buffer, size_t count, int64_t position) {
  return Transfer(Direction::Read, fd, buffer, nullptr, count, position);
}

int64_t SystemPwrite(int fd, const void* buffer, size_t count, int64_t position) {
  return Transfer(Direction::Write, fd, nullptr, buffer, count, position);
}

int SystemFsync(int fd) {
  const HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  return FlushFileBuffers(handle) ? 0 : FailFromLastError();
}

int SystemFtruncate(int fd, int64_t length) {
  const HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  LARGE_INTEGER at{};
  at.QuadPart = length;
  if (!SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) {
    return FailFromLastError();
  }
  return 0;
}

int SystemUnlink(const char* path) {
  std::wstring wide;
  if (!WideFromUtf8(path, wide)) {
    errno = ENOENT;
    return -1;
  }
  return DeleteFileW(wide.c_str()) ? 0 : FailFromLastError();
}

int SystemClose(int fd) { return _close(fd); }

// Windows takes no read-ahead advice for a part of a file: the advice is taken and ignored.
int SystemFadvise(int, int64_t, int64_t) { return 0; }

int64_t SystemMemoryToSpare() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return -1;
  return status.ullAvailPhys > static_cast<DWORDLONG>(INT64_MAX)
             ? INT64_MAX
             : static_cast<int64_t>(status.ullAvailPhys);
}

int LookAtHostEntry(const std::string& path, bool followLinks, HostEntry& entry) {
  std::wstring wide;
  if (!WideFromUtf8(path, wide)) return ENOENT;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
    return ErrnoOfWindowsError(GetLastError());
  }
  entry.Kind = KindOf(data.dwFileAttributes);
  if (!followLinks && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    entry.Kind = HostEntryKind::Other;
  }
  entry.ReadOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  entry.Size =
      static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  return 0;
}

int LookAtOpenHostFile(int fd, HostEntry& entry) {
  const HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return EBADF;
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    entry = HostEntry{};
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return ErrnoOfWindowsError(GetLastError());
  entry.Kind = KindOf(info.dwFileAttributes);
  entry.ReadOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  entry.Size =
      static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  return 0;
}

int ListHostDirectory(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  std::wstring wide;
  if (!WideFromUtf8(path, wide)) return ENOENT;
  if (!wide.empty() && wide.back() != L'/' && wide.back() != L'\\') wide += L'\\';
  wide += L'*';
  WIN32_FIND_DATAW found{};
  const HANDLE search =
      FindFirstFileExW(wide.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? 0 : ErrnoOfWindowsError(error);
  }
  do {
    const std::string name = Utf8FromWide(found.cFileName);
    if (name.empty() || name == "." || name == "..") continue;
    names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return 0;
}

int EnterDirectory(const std::string& path) {
  std::wstring wide;
  if (!WideFromUtf8(path, wide) || wide.empty()) return ENOENT;
  if (SetCurrentDirectoryW(wide.c_str())) return 0;
  // A directory missing on the way is "no such file" here, as chdir says it, for the
  // message of -C (the emulated DOS's mapping makes it DOS's path-not-found instead).
  const DWORD error = GetLastError();
  return error == ERROR_PATH_NOT_FOUND ? ENOENT : ErrnoOfWindowsError(error);
}

bool IsHostDirectory(const std::string& path) {
  HostEntry entry;
  return LookAtHostEntry(path, true, entry) == 0 && entry.Kind == HostEntryKind::Directory;
}

HostFileFacts HostFileFactsAt(const std::string& path) {
  HostFileFacts facts;
  HostEntry entry;
  if (LookAtHostEntry(path, true, entry) != 0) return facts;
  facts.Exists = true;
  facts.Regular = entry.Kind == HostEntryKind::Regular;
  facts.Size = entry.Size;
  facts.ReadOnlyAttribute = entry.ReadOnly;
  if (!facts.Regular) return facts;
  const HANDLE reading = OpenToLook(path, GENERIC_READ);
  facts.Readable = reading != INVALID_HANDLE_VALUE;
  facts.HeldElsewhere = !facts.Readable && GetLastError() == ERROR_SHARING_VIOLATION;
  if (facts.Readable) CloseHandle(reading);
  // A write open tells what asking the volume would (a read-only volume refuses it as write
  // protected), without the question that some volumes refuse.
  const HANDLE writing = OpenToLook(path, GENERIC_WRITE);
  const DWORD refusal = writing == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  facts.Writable = !facts.ReadOnlyAttribute && writing != INVALID_HANDLE_VALUE;
  facts.ReadOnlyFileSystem = refusal == ERROR_WRITE_PROTECT;
  if (refusal == ERROR_SHARING_VIOLATION) facts.HeldElsewhere = true;
  if (writing != INVALID_HANDLE_VALUE) CloseHandle(writing);
  return facts;
}

int OpenHostFileUnshared(const std::string& path) {
  std::wstring wide;
  if (!WideFromUtf8(path, wide)) return -1;
  const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  return DescriptorOf(handle, true);
}

bool HostOpensUnshared() { return true; }

// Windows cannot be asked whether a part of a file is cached.
bool IsCachedOnHost(int, int64_t) { return false; }

bool HostTakesReadAdvice() { return false; }

int DuplicateHostFile(int fd) {
  const HANDLE handle = HandleOf(fd);
  HANDLE own = INVALID_HANDLE_VALUE;
  if (handle == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &own, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return -1;
  }
  return DescriptorOf(own, false);
}

}  // namespace offsweep
