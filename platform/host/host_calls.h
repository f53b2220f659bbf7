// The host layer: what the program needs of the operating system it runs on, in that system's
// own terms (paths, descriptors, errno numbers) and knowing nothing of DOS. It holds the file
// calls below, what an entry of the file system is (host_files.h), the advisory lock on a
// whole file (host_file_lock.h) and the answers to Ctrl-Break, Ctrl-C and stop requests
// (host_signals.h). Each concept is one header and one source per host (NAME_posix.cpp,
// NAME_windows.cpp); above this layer only the screen kit's renderers know which host they
// run on. What the DOS above needs of it (names looked up without regard to case, handles,
// error codes), the DOS works out from these answers itself.
//
// The host's file calls, as one replaceable table. Its entries are the host's own calls unless
// a test puts others in place to make the host fail (an error number, a short transfer); the
// layers above make every open, read, write, flush, cut, delete and close of a file through
// it, and their read-ahead advice, whole-file reads and question of how much memory the host
// has to spare. Each entry returns -1 with errno set on failure (the advice returns its error
// number instead); on every host the error numbers are errno's, a Windows error being given
// the errno of the same meaning.
#pragma once

#include <cstddef>
#include <cstdint>

namespace offsweep {

// What an open asks for: the access, a file made (or cut to nothing) by the open, and how a
// made file starts. Read and Write together open for both.
enum HostOpenFlag : uint32_t {
  HostOpenRead = 1u << 0,
  HostOpenWrite = 1u << 1,
  HostOpenCreate = 1u << 2,          // make the file, or cut the one there to no bytes
  HostOpenNewReadOnly = 1u << 3,     // a file made by the open has the read-only attribute
  HostOpenKeepAccessTime = 1u << 4,  // reads leave the access time (EPERM where not allowed)
};

struct HostCallTable {
  int (*Open)(const char* path, uint32_t flags);  // a descriptor of a regular file, or -1
  int64_t (*Pread)(int fd, void* buffer, size_t count, int64_t position);
  int64_t (*Pwrite)(int fd, const void* buffer, size_t count, int64_t position);
  int (*Fsync)(int fd);
  int (*Ftruncate)(int fd, int64_t length);
  int (*Unlink)(const char* path);
  int (*Close)(int fd);
  // Asks the host to start reading the bytes so that a later read finds them cached.
  int (*Fadvise)(int fd, int64_t position, int64_t length);  // 0 or an error number
  // Reads bytes only to bring them into the host's cache (a file read whole ahead of a walk):
  // a pread, kept apart from the DOS layer's reads so that a test fails one or the other.
  int64_t (*CacheRead)(int fd, void* buffer, size_t count, int64_t position);
  // The bytes the host could keep in its cache for this process without pushing out other
  // memory: the memory it reports available, within the limit of the process's memory group
  // and of every group above it. -1 when it cannot tell.
  int64_t (*MemoryToSpare)();
};

// The host's own calls, the start value of the table that the caller keeps in use. While
// they are the ones in use, a caller on the per-record path may call SystemPread and
// SystemPwrite directly instead of through the table.
int SystemOpen(const char* path, uint32_t flags);
int64_t SystemPread(int fd, void* buffer, size_t count, int64_t position);
int64_t SystemPwrite(int fd, const void* buffer, size_t count, int64_t position);
int SystemFsync(int fd);
int SystemFtruncate(int fd, int64_t length);
int SystemUnlink(const char* path);
int SystemClose(int fd);
int SystemFadvise(int fd, int64_t position, int64_t length);
// On Linux, MemAvailable of /proc/meminfo less what a memory group's limit leaves (cgroup
// v1 or v2); on Windows, the physical memory it reports available.
int64_t SystemMemoryToSpare();

inline constexpr HostCallTable SystemCallTable = {
    SystemOpen,   SystemPread, SystemPwrite,  SystemFsync, SystemFtruncate,
    SystemUnlink, SystemClose, SystemFadvise, SystemPread, SystemMemoryToSpare,
};
inline const HostCallTable& SystemHostCalls() { return SystemCallTable; }

}  // namespace offsweep
