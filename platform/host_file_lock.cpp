#include "platform/host_file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/dos_state.h"
#include "platform/emulated_dos_names.h"

namespace offsweep {

namespace {

// Flock locks belong to the descriptor that took them, so the emulated DOS's own descriptors
// of the same file neither take nor release the lock.
// The pause between two tries while a lock is waited for.
constexpr std::chrono::milliseconds RetryPause{50};

// One try without blocking: 0 when taken, else errno.
int TryLock(int fd, bool shared) {
  int result = 0;
  do {
    result = flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

// Tries until the lock is taken, a failure other than a conflict, or the end of the wait.
int LockWaiting(int fd, bool shared, const HostLockWait& wait) {
  using Clock = std::chrono::steady_clock;
  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(wait.Seconds > 0 ? wait.Seconds : 0));
  for (;;) {
    const int error = TryLock(fd, shared);
    if (error != EWOULDBLOCK || wait.Seconds == 0) return error;
    if (wait.StopWaiting != nullptr && wait.StopWaiting()) return error;
    const auto now = Clock::now();
    if (wait.Seconds > 0 && now >= deadline) return error;
    auto pause = std::chrono::duration_cast<Clock::duration>(RetryPause);
    if (wait.Seconds > 0 && deadline - now < pause) pause = deadline - now;
    std::this_thread::sleep_for(pause);
  }
}

}  // namespace

HostLockResult LockHostFile(std::string_view dosName, bool shared, const HostLockWait& wait) {
  UnlockHostFile();
  const ResolvedName resolved = ResolveDosName(dosName, DosCurrentDirectory());
  if (resolved.Error != 0 || resolved.HostErrno != 0 || !resolved.Exists) {
    return HostLockResult::NotTaken;
  }
  // Non-blocking, so that a pipe standing under the name does not hold the open.
  const int fd = open(resolved.HostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return HostLockResult::NotTaken;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return HostLockResult::NotTaken;
  }
  const int error = LockWaiting(fd, shared, wait);
  if (error != 0) {
    const bool inUse = error == EWOULDBLOCK;
    close(fd);
    return inUse ? HostLockResult::InUse : HostLockResult::NotTaken;
  }
  Dos.HostLockFd = fd;
  return HostLockResult::Taken;
}

void UnlockHostFile() {
  if (Dos.HostLockFd < 0) return;
  close(Dos.HostLockFd);
  Dos.HostLockFd = -1;
}

}  // namespace offsweep
