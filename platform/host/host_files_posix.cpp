// The host side of files on POSIX hosts: the host-call table's own entries, what an entry is,
// directory listings and the facts told about a file, over open, pread, pwrite, fsync,
// ftruncate, unlink, stat and readdir.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/host/host_calls.h"
#include "platform/host/host_files.h"
#include "platform/host/host_memory_text.h"

namespace offsweep {

namespace {

// The text of a small file of the host's (at most 4095 bytes of it), or "" when it cannot be
// read. Plain reads: this runs once a cold store is met and should bring nothing else in.
std::string SmallFileText(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char text[4096];
  size_t length = 0;
  while (length < sizeof text - 1) {
    const ssize_t got = read(fd, text + length, sizeof text - 1 - length);
    if (got <= 0) break;
    length += static_cast<size_t>(got);
  }
  close(fd);
  return std::string(text, length);
}

}  // namespace

int64_t SystemMemoryToSpare() { return MemoryToSpareFrom(SmallFileText); }

int SystemOpen(const char* path, uint32_t flags) {
  const bool reads = (flags & HostOpenRead) != 0;
  const bool writes = (flags & HostOpenWrite) != 0;
  int posixFlags = reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
  mode_t mode = 0;
  if ((flags & HostOpenCreate) != 0) {
    posixFlags |= O_CREAT | O_TRUNC;
    mode = (flags & HostOpenNewReadOnly) != 0 ? 0444 : 0666;
  }
  // Non-blocking while it opens, so that a FIFO standing under the name does not hold the
  // open; blocking again after, for the transfers.
  posixFlags |= O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if ((flags & HostOpenKeepAccessTime) != 0) posixFlags |= O_NOATIME;
  const int fd = open(path, posixFlags, mode);
  if (fd < 0) return fd;
  const int statusFlags = fcntl(fd, F_GETFL);
  if (statusFlags >= 0) fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK);
  return fd;
}

int64_t SystemPread(int fd, void* buffer, size_t count, int64_t position) {
  return pread(fd, buffer, count, static_cast<off_t>(position));
}

int64_t SystemPwrite(int fd, const void* buffer, size_t count, int64_t position) {
  return pwrite(fd, buffer, count, static_cast<off_t>(position));
}

int SystemFsync(int fd) { return fsync(fd); }

int SystemFtruncate(int fd, int64_t length) { return ftruncate(fd, static_cast<off_t>(length)); }

int SystemUnlink(const char* path) { return unlink(path); }

int SystemClose(int fd) { return close(fd); }

int SystemFadvise(int fd, int64_t position, int64_t length) {
  return posix_fadvise(fd, static_cast<off_t>(position), static_cast<off_t>(length),
                       POSIX_FADV_WILLNEED);
}

namespace {

HostEntry EntryOf(const struct stat& info) {
  HostEntry entry;
  entry.Kind = S_ISREG(info.st_mode)   ? HostEntryKind::Regular
               : S_ISDIR(info.st_mode) ? HostEntryKind::Directory
                                       : HostEntryKind::Other;
  entry.ReadOnly = (info.st_mode & S_IWUSR) == 0;
  entry.Size = static_cast<int64_t>(info.st_size);
  return entry;
}

}  // namespace

int LookAtHostEntry(const std::string& path, bool followLinks, HostEntry& entry) {
  struct stat info {};
  const int result = followLinks ? stat(path.c_str(), &info) : lstat(path.c_str(), &info);
  if (result != 0) return errno;
  entry = EntryOf(info);
  return 0;
}

int LookAtOpenHostFile(int fd, HostEntry& entry) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return errno;
  entry = EntryOf(info);
  return 0;
}

int ListHostDirectory(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return errno;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  closedir(dir);
  return 0;
}

int EnterDirectory(const std::string& path) { return chdir(path.c_str()) == 0 ? 0 : errno; }

bool IsHostDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

HostFileFacts HostFileFactsAt(const std::string& path) {
  HostFileFacts facts;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return facts;
  facts.Exists = true;
  facts.Regular = S_ISREG(info.st_mode);
  facts.Size = static_cast<int64_t>(info.st_size);
  facts.Readable = faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
  facts.ReadOnlyAttribute = (info.st_mode & S_IWUSR) == 0;
  facts.Writable =
      !facts.ReadOnlyAttribute && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
  struct statvfs volume {};
  facts.ReadOnlyFileSystem =
      statvfs(path.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0;
  return facts;
}

// Every open shares the file on a POSIX host.
int OpenHostFileUnshared(const std::string&) { return -1; }
bool HostOpensUnshared() { return false; }

bool IsCachedOnHost(int fd, int64_t position) {
  // A read of one byte that may not wait: it fails with EAGAIN when the byte is not cached.
  uint8_t byte = 0;
  iovec vector{&byte, 1};
  return preadv2(fd, &vector, 1, static_cast<off_t>(position), RWF_NOWAIT) >= 0;
}

bool HostTakesReadAdvice() { return true; }

int DuplicateHostFile(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 0); }

}  // namespace offsweep
