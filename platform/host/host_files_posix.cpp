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

// The number at `at` in `text`, or -1 when none begins there ("max" and missing files too).
int64_t NumberAt(const std::string& text, size_t at) {
  while (at < text.size() && text[at] == ' ') ++at;
  if (at >= text.size() || text[at] < '0' || text[at] > '9') return -1;
  int64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    if (value > (INT64_MAX - 9) / 10) return INT64_MAX;
    value = value * 10 + (text[at] - '0');
  }
  return value;
}

// MemAvailable of /proc/meminfo in bytes, or -1.
int64_t ReportedAvailable() {
  const std::string text = SmallFileText("/proc/meminfo");
  const size_t at = text.find("MemAvailable:");
  if (at == std::string::npos) return -1;
  const int64_t kilobytes = NumberAt(text, at + 13);
  return kilobytes < 0 || kilobytes > INT64_MAX / 1024 ? -1 : kilobytes * 1024;
}

// What the limits of a memory group and of every group above it leave: limit less usage, at
// the least over the path. `limitName` and `usageName` are the group's two files. INT64_MAX
// when no group on the path has a limit (or none can be read).
int64_t LeftByGroups(const std::string& root, std::string path, const char* limitName,
                     const char* usageName) {
  int64_t left = INT64_MAX;
  while (true) {
    const std::string dir = root + path;
    const int64_t limit = NumberAt(SmallFileText(dir + "/" + limitName), 0);
    const int64_t usage = NumberAt(SmallFileText(dir + "/" + usageName), 0);
    if (limit >= 0 && usage >= 0) left = std::min(left, std::max<int64_t>(0, limit - usage));
    if (path.empty() || path == "/") return left;
    const size_t slash = path.rfind('/');
    path = slash == std::string::npos || slash == 0 ? "" : path.substr(0, slash);
  }
}

}  // namespace

// A memory group's page cache counts against its limit: a file larger than the limit leaves
// cannot stay in the cache while it is walked, however much memory the machine has.
int64_t SystemMemoryToSpare() {
  int64_t spare = ReportedAvailable();
  if (spare < 0) return -1;
  const std::string groups = SmallFileText("/proc/self/cgroup");
  for (size_t start = 0, end = 0; start < groups.size(); start = end + 1) {
    end = groups.find('\n', start);
    if (end == std::string::npos) end = groups.size();
    const std::string line = groups.substr(start, end - start);
    // "ID:CONTROLLERS:PATH"; cgroup v1's memory controller, or v2's single hierarchy ("0::").
    const size_t first = line.find(':');
    const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (path.find("..") != std::string::npos) continue;
    const bool memory = ("," + controllers + ",").find(",memory,") != std::string::npos;
    if (memory) {
      spare = std::min(spare, LeftByGroups("/sys/fs/cgroup/memory", path, "memory.limit_in_bytes",
                                           "memory.usage_in_bytes"));
    } else if (controllers.empty()) {
      spare = std::min(spare,
                       LeftByGroups("/sys/fs/cgroup", path, "memory.max", "memory.current"));
    }
  }
  return spare;
}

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
  facts.ReadOnlyFileSystem = statvfs(path.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0;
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
