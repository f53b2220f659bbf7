#include "platform/host_calls.h"

#include <fcntl.h>

#include "platform/dos_state.h"

namespace offsweep {

int PosixOpen(const char* path, int flags, mode_t mode) { return open(path, flags, mode); }

const HostCallTable& PosixHostCalls() { return PosixCallTable; }

void SetHostCalls(const HostCallTable& calls) {
  HostCalls = calls;
  HostCallsReplaced = true;
}

void ResetHostCalls() {
  HostCalls = PosixCallTable;
  HostCallsReplaced = false;
}

}  // namespace offsweep
