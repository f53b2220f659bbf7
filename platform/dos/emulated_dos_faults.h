// The armed fault and the call trace of the emulated DOS, as the dispatcher sees them.
#pragma once

#include <cstdint>

#include "platform/dos/dos_state.h"

namespace offsweep {

// Counts a call of `function` (AH) against the armed fault. Returns the fault when it fires
// at this call (once), else a fault of kind None.
DosFault TakeDosFault(uint8_t function);

bool DosTraceActive();
void RecordDosTrace(const DosTraceEntry& entry);

}  // namespace offsweep
