// The run time's start-up and its critical-error handler, the last one of the interrupt 24h
// chain: whatever handlers are chained before it, a critical error ends in a failed DOS call
// (carry set, AX = 150 + code) and never in a question to the user.
#include "platform/host/host_signals.h"
#include "platform/machine/interrupt_vectors.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"

namespace offsweep {

namespace {

constexpr uint8_t FailTheCall = 3;
// The far address under which the handler stands in the vector table (the run time's code).
constexpr FarPointer HandlerAddress{0x0E00, 0x0024};

void FailCriticalError(Registers& regs) { SetLowByte(regs.AX, FailTheCall); }

}  // namespace

void StartRunTime() {
  // Output that nobody reads any more (a pipe closed by its reader) is lost, not a reason to
  // end the run: the sweep finishes, closes the store and exits with 0.
  IgnoreBrokenPipe();
  SetHeapCapacity(DefaultHeapCapacity);
  IOResult();
  InterruptVector handler;
  handler.Address = HandlerAddress;
  handler.Handler = FailCriticalError;
  SetInterruptVector(CriticalErrorInterrupt, handler);
}

}  // namespace offsweep
