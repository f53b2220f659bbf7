// The pending input/output result. A failing typed-file operation leaves its code here; until
// it is read, every further typed-file operation does nothing, so a sequence of calls stops at
// its first failure and the caller finds that failure's code.
#include "platform/runtime/runtime.h"

namespace offsweep {

uint16_t IOResult() {
  const uint16_t code = RunTime.PendingResult;
  RunTime.PendingResult = 0;
  return code;
}

void SetPendingIOResult(uint16_t code) { RunTime.PendingResult = code; }

bool IOResultPending() { return RunTime.PendingResult != 0; }

}  // namespace offsweep
