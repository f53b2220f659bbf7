// The host calls that the emulated DOS makes on files, as one replaceable table. Its entries
// are the POSIX calls unless a test puts others in place to make the host fail (an errno, a
// short transfer); the emulated DOS makes every open, pread, pwrite, fsync, ftruncate, unlink
// and close through it. Each entry returns what POSIX returns (-1 with errno set on failure).
#pragma once

#include <sys/types.h>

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

// The table of the POSIX calls.
const HostCallTable& PosixHostCalls();

// The table in use. Read it through the Host... functions of the emulated DOS.
extern HostCallTable HostCalls;
// False while HostCalls is the POSIX table: the transfers then call pread and pwrite directly.
extern bool HostCallsReplaced;

// Puts `calls` in place of the table in use; every entry must be set.
void SetHostCalls(const HostCallTable& calls);
// Puts the POSIX calls back.
void ResetHostCalls();

}  // namespace offsweep
