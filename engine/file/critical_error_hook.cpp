#include "engine/engine_state.h"
#include "engine/file/storefile.h"
#include "platform/dos/dos_service_table.h"
#include "platform/machine/interrupt_vectors.h"

namespace offsweep {

namespace {

constexpr uint16_t CriticalDriveNotReady = 2;
// The far address under which the hook stands in the vector table.
constexpr FarPointer HookAddress{0x0F00, 0x0024};

// Runs inside a DOS call: notes a drive that is not ready and passes every critical error on,
// with the registers as they came, to the handler installed before (the run time's, which
// makes the DOS call fail instead of asking the user).
void CriticalErrorHook(Registers& regs) {
  const Registers saved = regs;
  if (LowByte(regs.DI) == CriticalDriveNotReady) Engine.DriveNotReady = true;
  regs = saved;
  if (Engine.KeptCriticalErrorVector.Handler != nullptr)
    Engine.KeptCriticalErrorVector.Handler(regs);
}

}  // namespace

// Installing over the hook itself would make it its own successor and loop; it is then left
// as it stands.
void InstallCriticalErrorHook() {
  InterruptVector current = ServiceTable.GetVector(CriticalErrorInterrupt);
  if (current.Handler == CriticalErrorHook) return;
  Engine.KeptCriticalErrorVector = current;
  InterruptVector hook;
  hook.Address = HookAddress;
  hook.Handler = CriticalErrorHook;
  ServiceTable.SetVector(CriticalErrorInterrupt, hook);
}

// Puts the kept vector back, but only while the hook is the one installed (someone who
// installed a handler after it keeps theirs).
void RemoveCriticalErrorHook() {
  if (ServiceTable.GetVector(CriticalErrorInterrupt).Handler != CriticalErrorHook) return;
  ServiceTable.SetVector(CriticalErrorInterrupt, Engine.KeptCriticalErrorVector);
  Engine.KeptCriticalErrorVector = InterruptVector{};
}

}  // namespace offsweep
