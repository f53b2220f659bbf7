// The host's side of the file lock (host_file_lock_posix.cpp, host_file_lock_windows.cpp): an
// advisory lock on the whole file, on a descriptor of SystemOpen's that carries nothing else.
#pragma once

namespace offsweep {

enum class HostLockTry { Taken, Conflict, Failed };
// One try without waiting for a shared or an exclusive lock on the whole file.
HostLockTry TryHostFileLock(int fd, bool shared);

}  // namespace offsweep
