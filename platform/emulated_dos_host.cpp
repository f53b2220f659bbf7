#include "platform/emulated_dos_host.h"

namespace offsweep {

DosCallCounts GetDosCallCounts() { return HostCallCounts; }
void ResetDosCallCounts() { HostCallCounts = DosCallCounts{}; }

long HostOpen(const char* path, int flags, mode_t mode) {
  return HostCalls.Open(path, flags, mode);
}

long HostFtruncate(int fd, int64_t length) {
  ++HostCallCounts.HostWrites;
  return HostCalls.Ftruncate(fd, static_cast<off_t>(length));
}

long HostFsync(int fd) {
  ++HostCallCounts.HostSyncs;
  return HostCalls.Fsync(fd);
}

long HostUnlink(const char* path) { return HostCalls.Unlink(path); }

long HostClose(int fd) { return HostCalls.Close(fd); }

}  // namespace offsweep
