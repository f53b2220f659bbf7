#include "platform/emulated_dos_host.h"

#include <unistd.h>

#include "platform/emulated_dos.h"

namespace {
DosCallCounts Counts;
}  // namespace

DosCallCounts GetDosCallCounts() { return Counts; }
void ResetDosCallCounts() { Counts = DosCallCounts{}; }

void CountDosCall() { ++Counts.Calls; }

long HostPread(int fd, void* buffer, size_t count, int64_t position) {
  ++Counts.HostReads;
  return static_cast<long>(pread(fd, buffer, count, static_cast<off_t>(position)));
}

long HostPwrite(int fd, const void* buffer, size_t count, int64_t position) {
  ++Counts.HostWrites;
  return static_cast<long>(pwrite(fd, buffer, count, static_cast<off_t>(position)));
}

long HostFtruncate(int fd, int64_t length) {
  ++Counts.HostWrites;
  return ftruncate(fd, static_cast<off_t>(length));
}

long HostFsync(int fd) {
  ++Counts.HostSyncs;
  return fsync(fd);
}
