// The armed fault and the call trace of the emulated DOS, as the dispatcher sees them.
#pragma once

#include <cstdint>

#include "platform/emulated_dos.h"

namespace offsweep {

// True while a fault is armed or the trace is on. Only then does a call need the fault and
// trace steps below; a call made while it is false goes straight to its function.
extern bool DosCallsWatched;

// Counts a call of `function` (AH) against the armed fault. Returns the fault when it fires
// at this call (once), else a fault of kind None.
DosFault TakeDosFault(uint8_t function);

bool DosTraceActive();
void RecordDosTrace(const DosTraceEntry& entry);

// No fault armed, nothing fired, tracing off and empty.
void ResetDosFaultsAndTrace();

}  // namespace offsweep
