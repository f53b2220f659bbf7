/*
 * Passes the file calls other than the transfers on to the host-call table, and reads and resets
 * the counts.
 */
#include "platform/emulated_dos_host.h"

namespace offsweep {

DosCallCounts GetDosCallCounts() { return Dos.Counts; }
void ResetDosCallCounts() { Dos.Counts = DosCallCounts{}; }

long HostOpen(const char* path, int flags, mode_t mode) {
  return Dos.HostCalls.Open(path, flags, mode);
}

long HostFtruncate(int fd, int64_t length) {
  // A change of length counts as a write; open, unlink and close count nothing.
  ++Dos.Counts.HostWrites;
  return Dos.HostCalls.Ftruncate(fd, static_cast<off_t>(length));
}

long HostFsync(int fd) {
  ++Dos.Counts.HostSyncs;
  return Dos.HostCalls.Fsync(fd);
}

long HostUnlink(const char* path) { return Dos.HostCalls.Unlink(path); }

long HostClose(int fd) { return Dos.HostCalls.Close(fd); }

}  // namespace offsweep
