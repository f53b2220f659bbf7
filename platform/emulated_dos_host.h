// The host calls the emulated DOS makes on files, each counted in DosCallCounts and each made
// through the host-call table. They return what POSIX returns (-1 with errno set on failure).
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "platform/dos_state.h"

namespace offsweep {

inline void CountDosCall() { ++Dos.Counts.Calls; }
long HostOpen(const char* path, int flags, mode_t mode);
long HostFtruncate(int fd, int64_t length);
long HostFsync(int fd);
long HostUnlink(const char* path);
long HostClose(int fd);

// The transfers are made for every record and page, so they are inline: the host call is then
// made straight from the DOS function, with no further call levels to return through, and it
// is a direct call of pread or pwrite unless a test has replaced the table.
inline long HostPread(int fd, void* buffer, size_t count, int64_t position) {
  ++Dos.Counts.HostReads;
  if (Dos.HostCallsReplaced) [[unlikely]] {
    return static_cast<long>(Dos.HostCalls.Pread(fd, buffer, count, static_cast<off_t>(position)));
  }
  return static_cast<long>(pread(fd, buffer, count, static_cast<off_t>(position)));
}

inline long HostPwrite(int fd, const void* buffer, size_t count, int64_t position) {
  ++Dos.Counts.HostWrites;
  if (Dos.HostCallsReplaced) [[unlikely]] {
    return static_cast<long>(Dos.HostCalls.Pwrite(fd, buffer, count, static_cast<off_t>(position)));
  }
  return static_cast<long>(pwrite(fd, buffer, count, static_cast<off_t>(position)));
}

}  // namespace offsweep
