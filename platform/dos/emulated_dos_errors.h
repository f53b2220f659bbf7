// How host failures become DOS answers: errno to DOS error codes, and device-level failures
// raised as critical errors through the interrupt 24h chain, whose last handler decides
// whether the call is retried, failed or ignored.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/dos/dos_codes.h"

namespace offsweep {

// Whether a call reads or writes the disk: AH at interrupt 24h, and which fault EIO means.
enum class HostAccess : uint8_t { Read = 0x00, Write = 0x01 };

// The DOS error code for a host failure that is not device-level.
uint16_t DosErrorForErrno(int error);

// The critical-error code for a device-level host failure, 0 for any other.
uint8_t CriticalCodeForErrno(int error, HostAccess access);

enum class CriticalAnswer : uint8_t { Ignore = 0, Retry = 1, Fail = 3 };

// Raises critical error `code` through interrupt 24h (DI = code, AL = drive C:, AH = access)
// and returns the handler's answer; no handler, or an answer other than ignore or retry,
// fails the call.
CriticalAnswer RaiseCriticalError(uint8_t code, HostAccess access);

struct HostCallRules {
  HostAccess Access = HostAccess::Read;
  bool RetryAllowed = true;    // the host call may be made again after a retry answer
  bool IgnoreAllowed = false;  // an ignore answer makes the call succeed with nothing done
};

struct HostCallResult {
  bool Ok = false;
  bool Ignored = false;  // a device failure that the handler said to ignore
  long Value = 0;        // the host call's result when it succeeded
  uint16_t Error = 0;    // the DOS error code when !Ok
};

// Makes `call` (which returns -1 with errno on failure), retrying after EINTR; a
// device-level failure goes through the critical-error path (at most 3 retries), any other
// becomes its DOS error code.
HostCallResult RunHostCall(const std::function<long()>& call, HostCallRules rules);

// RunHostCall for the calls made on every transfer: `call(context)` is each attempt. A plain
// function and a pointer to its arguments, so that a read or write allocates nothing.
using HostCallFunction = long (*)(void* context);
HostCallResult RunHostCallWith(HostCallFunction call, void* context, HostCallRules rules);
// The rest of RunHostCallWith after a first attempt that the caller made itself and that
// failed (returned -1, errno still set): EINTR and critical-error retries call `call` again.
HostCallResult RecoverHostCall(HostCallFunction call, void* context, HostCallRules rules);

}  // namespace offsweep
