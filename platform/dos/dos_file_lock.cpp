#include "platform/dos/dos_file_lock.h"

#include <chrono>
#include <thread>

#include "platform/dos/dos_state.h"
#include "platform/dos/emulated_dos_names.h"
#include "platform/host/host_calls.h"
#include "platform/host/host_files.h"

namespace offsweep {

namespace {

// The lock belongs to the descriptor that took it, so the emulated DOS's own descriptors of
// the same file neither take nor release it.
// The pause between two tries while a lock is waited for.
constexpr std::chrono::milliseconds RetryPause{50};

// Tries until the lock is taken, a failure other than a conflict, or the end of the wait.
HostLockTry LockWaiting(int fd, bool shared, const HostLockWait& wait) {
  using Clock = std::chrono::steady_clock;
  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(wait.Seconds > 0 ? wait.Seconds : 0));
  for (;;) {
    const HostLockTry tried = TryHostFileLock(fd, shared);
    if (tried != HostLockTry::Conflict || wait.Seconds == 0) return tried;
    if (wait.StopWaiting != nullptr && wait.StopWaiting()) return tried;
    const auto now = Clock::now();
    if (wait.Seconds > 0 && now >= deadline) return tried;
    auto pause = std::chrono::duration_cast<Clock::duration>(RetryPause);
    if (wait.Seconds > 0 && deadline - now < pause) pause = deadline - now;
    std::this_thread::sleep_for(pause);
  }
}

// A descriptor of the regular file at `path` for the lock alone, or -1.
int OpenLockFile(const std::string& path) {
  const int fd = SystemOpen(path.c_str(), HostOpenRead);
  if (fd < 0) return -1;
  HostEntry entry;
  if (LookAtOpenHostFile(fd, entry) != 0 || entry.Kind != HostEntryKind::Regular) {
    SystemClose(fd);
    return -1;
  }
  return fd;
}

}  // namespace

HostLockResult LockHostFile(std::string_view dosName, bool shared, const HostLockWait& wait) {
  UnlockHostFile();
  const ResolvedName resolved = ResolveDosName(dosName, DosCurrentDirectory());
  if (resolved.Error != 0 || resolved.HostErrno != 0 || !resolved.Exists) {
    return HostLockResult::NotTaken;
  }
  const int fd = OpenLockFile(resolved.HostPath);
  if (fd < 0) return HostLockResult::NotTaken;
  const HostLockTry tried = LockWaiting(fd, shared, wait);
  if (tried != HostLockTry::Taken) {
    SystemClose(fd);
    return tried == HostLockTry::Conflict ? HostLockResult::InUse : HostLockResult::NotTaken;
  }
  Dos.HostLockFd = fd;
  return HostLockResult::Taken;
}

void UnlockHostFile() {
  if (Dos.HostLockFd < 0) return;
  SystemClose(Dos.HostLockFd);
  Dos.HostLockFd = -1;
}

}  // namespace offsweep
