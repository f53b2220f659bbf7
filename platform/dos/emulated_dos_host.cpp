/*
 * Forwards host file calls through the replaceable table in Dos.HostCalls, counting a truncation
 * as a host write.
 */
#include "platform/dos/emulated_dos_host.h"

namespace offsweep {

DosCallCounts GetDosCallCounts() { return Dos.Counts; }
void ResetDosCallCounts() { Dos.Counts = DosCallCounts{}; }

long HostOpen(const char* path, uint32_t flags) { return Dos.HostCalls.Open(path, flags); }

long HostFtruncate(int fd, int64_t length) {
  ++Dos.Counts.HostWrites;
  return Dos.HostCalls.Ftruncate(fd, length);
}

long HostFsync(int fd) {
  ++Dos.Counts.HostSyncs;
  return Dos.HostCalls.Fsync(fd);
}

long HostUnlink(const char* path) { return Dos.HostCalls.Unlink(path); }

long HostClose(int fd) { return Dos.HostCalls.Close(fd); }

void SetHostCalls(const HostCallTable& calls) {
  Dos.HostCalls = calls;
  // The inline transfers test this flag, not the table, so both must change together or a replaced
  // Pread or Pwrite would be bypassed.
  Dos.HostCallsReplaced = true;
}

void ResetHostCalls() {
  Dos.HostCalls = SystemCallTable;
  Dos.HostCallsReplaced = false;
}

}  // namespace offsweep
