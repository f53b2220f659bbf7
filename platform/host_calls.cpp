#include "platform/host_calls.h"

#include <fcntl.h>
#include <unistd.h>

namespace offsweep {

namespace {

// open is variadic; the table takes the three-argument form.
int PosixOpen(const char* path, int flags, mode_t mode) { return open(path, flags, mode); }

constexpr HostCallTable PosixTable{PosixOpen, pread, pwrite, fsync, ftruncate, unlink, close};

}  // namespace

HostCallTable HostCalls = PosixTable;
bool HostCallsReplaced = false;

const HostCallTable& PosixHostCalls() { return PosixTable; }

void SetHostCalls(const HostCallTable& calls) {
  HostCalls = calls;
  HostCallsReplaced = true;
}

void ResetHostCalls() {
  HostCalls = PosixTable;
  HostCallsReplaced = false;
}

}  // namespace offsweep
