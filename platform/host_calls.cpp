/*
 * Swaps the table in Dos together with HostCallsReplaced, because transfers bypass the table while
 * that flag is false.
 */
#include "platform/host_calls.h"

#include "platform/dos_state.h"

namespace offsweep {

const HostCallTable& SystemHostCalls() { return SystemCallTable; }

void SetHostCalls(const HostCallTable& calls) {
  Dos.HostCalls = calls;
  Dos.HostCallsReplaced = true;
}

void ResetHostCalls() {
  Dos.HostCalls = SystemCallTable;
  Dos.HostCallsReplaced = false;
}

}  // namespace offsweep
