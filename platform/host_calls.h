// The host calls that the emulated DOS makes on files, as one replaceable table. Its entries
// are the POSIX calls unless a test puts others in place to make the host fail (an errno, a
// short transfer); the emulated DOS makes every open, pread, pwrite, fsync, ftruncate, unlink
// and close through it. Each entry returns what POSIX returns (-1 with errno set on failure).
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>

namespace offsweep {

struct HostCallTable {
  int (*Open)(const char* path, int flags, mode_t mode);
  ssize_t (*Pread)(int fd, void* buffer, size_t count, off_t position);
  ssize_t (*Pwrite)(int fd, const void* buffer, size_t count, off_t position);
  int (*Fsync)(int fd);
  int (*Ftruncate)(int fd, off_t length);
  int (*Unlink)(const char* path);
  int (*Close)(int fd);
};

// open is variadic; the table takes the three-argument form.
int PosixOpen(const char* path, int flags, mode_t mode);

// The table of the POSIX calls, the start value of the table in use (HostCalls in
// platform/dos_state.h, read through the Host... functions of the emulated DOS). While the
// POSIX table is in use (HostCallsReplaced false) the transfers call pread and pwrite directly.
inline constexpr HostCallTable PosixCallTable = {
    PosixOpen, pread, pwrite, fsync, ftruncate, unlink, close,
};
const HostCallTable& PosixHostCalls();

// Puts `calls` in place of the table in use; every entry must be set.
void SetHostCalls(const HostCallTable& calls);
// Puts the POSIX calls back.
void ResetHostCalls();

}  // namespace offsweep
