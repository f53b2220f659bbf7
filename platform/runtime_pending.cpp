// The pending input/output result. A failing typed-file operation leaves its code here; until
// it is read, every further typed-file operation does nothing, so a sequence of calls stops at
// its first failure and the caller finds that failure's code.
#include "platform/runtime.h"

namespace {

uint16_t PendingResult = 0;

}  // namespace

uint16_t IOResult() {
  const uint16_t code = PendingResult;
  PendingResult = 0;
  return code;
}

void SetPendingIOResult(uint16_t code) { PendingResult = code; }

bool IOResultPending() { return PendingResult != 0; }
