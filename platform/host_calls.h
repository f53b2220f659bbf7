// The host calls that the emulated DOS makes on files, as one replaceable table. Its entries
// are the POSIX calls unless a test puts others in place to make the host fail (an errno, a
// short transfer); the emulated DOS makes every open, pread, pwrite, fsync, ftruncate, unlink
// and close through it, and the read-ahead help (host_read_ahead.h) its posix_fadvise and
// sendfile calls and its question of how much memory the host has to spare. Each entry returns what POSIX
// returns (-1 with errno set on failure).
#pragma once

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace offsweep {

struct HostCallTable {
  int (*Open)(const char* path, int flags, mode_t mode);
  ssize_t (*Pread)(int fd, void* buffer, size_t count, off_t position);
  ssize_t (*Pwrite)(int fd, const void* buffer, size_t count, off_t position);
  int (*Fsync)(int fd);
  int (*Ftruncate)(int fd, off_t length);
  int (*Unlink)(const char* path);
  int (*Close)(int fd);
  int (*Fadvise)(int fd, off_t position, off_t length, int advice);  // 0 or an error number
  ssize_t (*Sendfile)(int toFd, int fromFd, off_t* position, size_t count);
  // The bytes the host could keep in its cache for this process without pushing out other
  // memory: the memory it reports available, within the limit of the process's memory group
  // and of every group above it. -1 when it cannot tell.
  int64_t (*MemoryToSpare)();
};

// open is variadic; the table takes the three-argument form.
int PosixOpen(const char* path, int flags, mode_t mode);
// MemAvailable of /proc/meminfo, less what a memory group's limit leaves (cgroup v1 or v2).
int64_t PosixMemoryToSpare();

// The table of the POSIX calls, the start value of the table in use (HostCalls in
// platform/dos_state.h, read through the Host... functions of the emulated DOS). While the
// POSIX table is in use (HostCallsReplaced false) the transfers call pread and pwrite directly.
inline constexpr HostCallTable PosixCallTable = {
    PosixOpen, pread, pwrite, fsync, ftruncate, unlink, close, posix_fadvise, sendfile, PosixMemoryToSpare,
};
const HostCallTable& PosixHostCalls();

// Puts `calls` in place of the table in use; every entry must be set.
void SetHostCalls(const HostCallTable& calls);
// Puts the POSIX calls back.
void ResetHostCalls();

}  // namespace offsweep
