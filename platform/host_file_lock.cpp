#include "platform/host_file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_state.h"
#include "platform/emulated_dos_names.h"

namespace offsweep {

namespace {

// Flock locks belong to the descriptor that took them, so the emulated DOS's own descriptors
// of the same file neither take nor release the lock.
constexpr int& LockFd = Dos.HostLockFd;

}  // namespace

HostLockResult LockHostFile(std::string_view dosName, bool shared) {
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
  int result = 0;
  do {
    result = flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const bool inUse = errno == EWOULDBLOCK;
    close(fd);
    return inUse ? HostLockResult::InUse : HostLockResult::NotTaken;
  }
  LockFd = fd;
  return HostLockResult::Taken;
}

void UnlockHostFile() {
  if (LockFd < 0) return;
  close(LockFd);
  LockFd = -1;
}

}  // namespace offsweep
