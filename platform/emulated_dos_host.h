// The host calls the emulated DOS makes on open files, each counted in DosCallCounts. They
// return what POSIX returns (-1 with errno set on failure).
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "platform/emulated_dos.h"

// The counters behind GetDosCallCounts.
extern DosCallCounts HostCallCounts;

inline void CountDosCall() { ++HostCallCounts.Calls; }
long HostFtruncate(int fd, int64_t length);
long HostFsync(int fd);

// The transfers are made for every record and page, so they are inline: the host call is then
// made straight from the DOS function, with no further call levels to return through.
inline long HostPread(int fd, void* buffer, size_t count, int64_t position) {
  ++HostCallCounts.HostReads;
  return static_cast<long>(pread(fd, buffer, count, static_cast<off_t>(position)));
}

inline long HostPwrite(int fd, const void* buffer, size_t count, int64_t position) {
  ++HostCallCounts.HostWrites;
  return static_cast<long>(pwrite(fd, buffer, count, static_cast<off_t>(position)));
}
