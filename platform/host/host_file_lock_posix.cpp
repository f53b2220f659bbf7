// The host file lock on POSIX hosts: flock on a descriptor of its own.
#include <sys/file.h>

#include <cerrno>

#include "platform/host/host_file_lock.h"

namespace offsweep {

HostLockTry TryHostFileLock(int fd, bool shared) {
  int result = 0;
  do {
    result = flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return HostLockTry::Taken;
  return errno == EWOULDBLOCK ? HostLockTry::Conflict : HostLockTry::Failed;
}

}  // namespace offsweep
