#include "platform/emulated_dos_host.h"

#include <unistd.h>

#include "platform/emulated_dos.h"

DosCallCounts HostCallCounts;

DosCallCounts GetDosCallCounts() { return HostCallCounts; }
void ResetDosCallCounts() { HostCallCounts = DosCallCounts{}; }

long HostFtruncate(int fd, int64_t length) {
  ++HostCallCounts.HostWrites;
  return ftruncate(fd, static_cast<off_t>(length));
}

long HostFsync(int fd) {
  ++HostCallCounts.HostSyncs;
  return fsync(fd);
}
