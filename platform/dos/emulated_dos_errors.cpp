/*
 * Turns a failed host call into the answer that DOS gives for it. The first attempt's failure
 * leads into a retry loop that sorts errno: an interrupted call is simply made again, a
 * device-level failure is put to the interrupt 24h handler, and anything else ends as a DOS error
 * code. The loop reads errno itself, so nothing may disturb it between the failed attempt and the
 * loop.
 */
#include "platform/dos/emulated_dos_errors.h"

#include <cerrno>

#include "platform/machine/interrupt_vectors.h"
#include "platform/machine/registers.h"

namespace offsweep {

namespace {
constexpr int MaxCriticalRetries = 3;
constexpr uint8_t DriveC = 2;
}  // namespace

uint16_t DosErrorForErrno(int error) {
  switch (error) {
    case ENOENT:
      return DosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DosPathNotFound;
    case EMFILE:
    case ENFILE:
      return DosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return DosAccessDenied;
    case EBADF:
      return DosInvalidHandle;
    default:
      return DosGeneralFailure;
  }
}

uint8_t CriticalCodeForErrno(int error, HostAccess access) {
  switch (error) {
    case ENXIO:
    case ENODEV:
// Not every host has these two (Windows has neither: its errors come to the same codes as
// ENXIO and ENOTCONN there).
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
#ifdef ESTALE
    case ESTALE:
#endif
    case ENOTCONN:
      return CriticalDriveNotReady;
    case EIO:
      return access == HostAccess::Write ? CriticalWriteFault : CriticalReadFault;
    default:
      return 0;
  }
}

CriticalAnswer RaiseCriticalError(uint8_t code, HostAccess access) {
  if (GetInterruptVector(CriticalErrorInterrupt).Handler == nullptr) return CriticalAnswer::Fail;
  Registers regs;
  ClearRegisters(regs);
  regs.DI = code;
  SetLowByte(regs.AX, DriveC);
  SetHighByte(regs.AX, static_cast<uint8_t>(access));
  RaiseInterrupt(CriticalErrorInterrupt, regs);
  // A handler that leaves AL alone still has drive number 2 there, which falls to the default and
  // fails the call.
  switch (LowByte(regs.AX)) {
    case 0:
      return CriticalAnswer::Ignore;
    case 1:
      return CriticalAnswer::Retry;
    default:
      return CriticalAnswer::Fail;
  }
}

HostCallResult RunHostCall(const std::function<long()>& call, HostCallRules rules) {
  // The captureless lambda serves as the plain function pointer; the const_cast only gets the
  // address through void*, and the lambda restores the const.
  return RunHostCallWith(
      [](void* context) { return (*static_cast<const std::function<long()>*>(context))(); },
      const_cast<std::function<long()>*>(&call), rules);
}

HostCallResult RecoverHostCall(HostCallFunction call, void* context, HostCallRules rules) {
  int retries = 0;
  for (;;) {
    // Saved at once, since the handler may make calls that overwrite errno.
    const int error = errno;
    if (error != EINTR) {
      const uint8_t critical = CriticalCodeForErrno(error, rules.Access);
      if (critical == 0) return HostCallResult{false, false, 0, DosErrorForErrno(error)};
      const CriticalAnswer answer = RaiseCriticalError(critical, rules.Access);
      if (answer == CriticalAnswer::Ignore && rules.IgnoreAllowed) {
        return HostCallResult{true, true, 0, 0};
      }
      // With a handler that keeps answering retry, the fourth device failure finds retries at 3
      // and ends the call; EINTR repeats are not counted.
      if (answer != CriticalAnswer::Retry || !rules.RetryAllowed || retries >= MaxCriticalRetries) {
        return HostCallResult{false, false, 0, static_cast<uint16_t>(CriticalErrorBase + critical)};
      }
      ++retries;
    }
    const long value = call(context);
    if (value >= 0) return HostCallResult{true, false, value, 0};
  }
}

HostCallResult RunHostCallWith(HostCallFunction call, void* context, HostCallRules rules) {
  const long value = call(context);
  if (value >= 0) return HostCallResult{true, false, value, 0};
  return RecoverHostCall(call, context, rules);
}

}  // namespace offsweep
