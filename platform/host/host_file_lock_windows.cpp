// The host file lock on Windows: LockFileEx on a handle of its own. Windows locks are
// mandatory for the bytes they cover, also against the locking process's other handles, so
// the lock covers one byte far past the end of any file the program works on (a DOS file
// ends before 2 GB): it keeps runs apart and stands in the way of no read or write.
#include <io.h>
#include <windows.h>

#include "platform/host/host_file_lock.h"

namespace offsweep {

namespace {

constexpr DWORD LockedByteHigh = 0x40000000;  // the byte at 2^62

}  // namespace

HostLockTry TryHostFileLock(int fd, bool shared) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) return HostLockTry::Failed;
  OVERLAPPED place{};
  place.OffsetHigh = LockedByteHigh;
  const DWORD kind = (shared ? 0 : LOCKFILE_EXCLUSIVE_LOCK) | LOCKFILE_FAIL_IMMEDIATELY;
  if (LockFileEx(handle, kind, 0, 1, 0, &place)) return HostLockTry::Taken;
  const DWORD error = GetLastError();
  return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? HostLockTry::Conflict
                                                                    : HostLockTry::Failed;
}

}  // namespace offsweep
