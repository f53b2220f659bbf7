// An advisory lock on a host file for the whole life of the process, so that two runs of the
// program never work on one store at the same time. It is taken on the host, beside the
// emulated DOS (which shares nothing with it), waits only as long as the caller allows, and is
// given up when the process
// ends (or by ResetEmulatedDos, which tests use to start a fresh run in the same process).
// Shared locks (a run that only reads) may be held together; an exclusive one stands alone.
#pragma once

#include <string_view>

#include "platform/host/host_file_lock.h"

namespace offsweep {

enum class HostLockResult {
  Taken,     // the lock is held now
  InUse,     // another process holds a lock that conflicts; nothing was changed
  NotTaken,  // the file could not be opened for the lock (the caller's own open will say why)
};

// How long a lock that another process holds is waited for: not at all (0), up to Seconds, or
// as long as it takes (negative). StopWaiting, when set, is asked between tries; true ends
// the wait as if its time were up.
struct HostLockWait {
  double Seconds = 0;
  bool (*StopWaiting)() = nullptr;
};

// Locks the file that `dosName` names (looked up as the emulated DOS looks it up), waiting as
// `wait` allows while another process holds a conflicting lock. A lock this process held
// before is given up first.
HostLockResult LockHostFile(std::string_view dosName, bool shared, const HostLockWait& wait = {});

// Gives up the lock, if one is held.
void UnlockHostFile();

}  // namespace offsweep
