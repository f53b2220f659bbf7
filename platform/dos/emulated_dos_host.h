// The host calls the emulated DOS makes on files, each counted in DosCallCounts and each made
// through the host-call table. They return what the table's entries return (-1 with errno set
// on failure).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos/dos_state.h"

namespace offsweep {

inline void CountDosCall() { ++Dos.Counts.Calls; }
long HostOpen(const char* path, uint32_t flags);
long HostFtruncate(int fd, int64_t length);
long HostFsync(int fd);
long HostUnlink(const char* path);
long HostClose(int fd);

// The transfers are made for every record and page, so they are inline: the host call is then
// made straight from the DOS function, with no further call levels to return through, and it
// is a direct call of the host's own read or write unless a test has replaced the table.
inline long HostPread(int fd, void* buffer, size_t count, int64_t position) {
  ++Dos.Counts.HostReads;
  if (Dos.HostCallsReplaced) [[unlikely]] {
    return static_cast<long>(Dos.HostCalls.Pread(fd, buffer, count, position));
  }
  return static_cast<long>(SystemPread(fd, buffer, count, position));
}

inline long HostPwrite(int fd, const void* buffer, size_t count, int64_t position) {
  ++Dos.Counts.HostWrites;
  if (Dos.HostCallsReplaced) [[unlikely]] {
    return static_cast<long>(Dos.HostCalls.Pwrite(fd, buffer, count, position));
  }
  return static_cast<long>(SystemPwrite(fd, buffer, count, position));
}

}  // namespace offsweep
