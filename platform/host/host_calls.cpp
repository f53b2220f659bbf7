/*
 * Gives the constant table of system calls by reference, without a copy.
 */
#include "platform/host/host_calls.h"

namespace offsweep {

const HostCallTable& SystemHostCalls() { return SystemCallTable; }

}  // namespace offsweep
