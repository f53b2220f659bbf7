// The host calls that the emulated DOS makes on files, as one replaceable table. Its entries
// are the host's own calls (host_files_posix.cpp or host_files_windows.cpp) unless a test puts
// others in place to make the host fail (an error number, a short transfer); the emulated DOS
// makes every open, read, write, flush, cut, delete and close through it, and the read-ahead
// help (host_read_ahead.h) its read-ahead advice and whole-file reads and its question of how
// much memory the host has to spare. Each entry returns -1 with errno set on failure (the
// advice returns its error number instead); on every host the error numbers are errno's, a
// Windows error being given the errno of the same meaning.
#pragma once

#include <cstddef>
#include <cstdint>

namespace offsweep {

// What an open asks for: the access, a file made (or cut to nothing) by the open, and how a
// made file starts. Read and Write together open for both.
enum HostOpenFlag : uint32_t {
  HostOpenRead = 1u << 0,
  HostOpenWrite = 1u << 1,
  HostOpenCreate = 1u << 2,           // make the file, or cut the one there to no bytes
  HostOpenNewReadOnly = 1u << 3,      // a file made by the open has the read-only attribute
  HostOpenKeepAccessTime = 1u << 4,   // reads leave the access time (EPERM where not allowed)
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
  // Moves bytes of `fromFd` at *position to `toFd` inside the host, advancing *position.
  int64_t (*Sendfile)(int toFd, int fromFd, int64_t* position, size_t count);
  // The bytes the host could keep in its cache for this process without pushing out other
  // memory: the memory it reports available, within the limit of the process's memory group
  // and of every group above it. -1 when it cannot tell.
  int64_t (*MemoryToSpare)();
};

// The host's own calls, the start value of the table in use (HostCalls in
// platform/dos/dos_state.h, read through the Host... functions of the emulated DOS). While they
// are in use (HostCallsReplaced false) the transfers call SystemPread and SystemPwrite
// directly.
int SystemOpen(const char* path, uint32_t flags);
int64_t SystemPread(int fd, void* buffer, size_t count, int64_t position);
int64_t SystemPwrite(int fd, const void* buffer, size_t count, int64_t position);
int SystemFsync(int fd);
int SystemFtruncate(int fd, int64_t length);
int SystemUnlink(const char* path);
int SystemClose(int fd);
int SystemFadvise(int fd, int64_t position, int64_t length);
int64_t SystemSendfile(int toFd, int fromFd, int64_t* position, size_t count);
// On Linux, MemAvailable of /proc/meminfo less what a memory group's limit leaves (cgroup
// v1 or v2); on Windows, the physical memory it reports available.
int64_t SystemMemoryToSpare();

inline constexpr HostCallTable SystemCallTable = {
    SystemOpen,  SystemPread,   SystemPwrite,   SystemFsync,         SystemFtruncate,
    SystemUnlink, SystemClose,  SystemFadvise,  SystemSendfile,      SystemMemoryToSpare,
};
const HostCallTable& SystemHostCalls();

}  // namespace offsweep
