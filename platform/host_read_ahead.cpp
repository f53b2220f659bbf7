#include "platform/host_read_ahead.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_state.h"
#include "platform/emulated_dos_handles.h"
#include "platform/emulated_dos_host.h"

namespace offsweep {

namespace {

constexpr HostCacheAnswer& CacheAnswer = Dos.ReadAhead.CacheAnswer;
constexpr bool& Tracing = Dos.ReadAhead.Tracing;
constexpr std::vector<HostHint>& Trace = Dos.ReadAhead.Trace;

// The host descriptor behind a handle, or -1. Nothing here may disturb the emulated DOS, and
// errno is the one piece of state its own calls read after a failure, so each call keeps it.
int HostFdOf(uint16_t handle) {
  const OpenFile* file = FindDosHandle(handle);
  if (file == nullptr || file->Kind != OpenKind::File) return -1;
  return file->Fd;
}

}  // namespace

void HintHostRead(uint16_t handle, int64_t position, int64_t length) {
  if (Tracing) Trace.push_back({handle, position, length});
  const int fd = HostFdOf(handle);
  if (fd < 0 || position < 0 || length <= 0) return;
  const int kept = errno;
  ++HostCallCounts.HostHints;
  // Only advice: the host may ignore it, and a failure means no more than that.
  (void)posix_fadvise(fd, static_cast<off_t>(position), static_cast<off_t>(length),
                      POSIX_FADV_WILLNEED);
  errno = kept;
}

bool IsInHostCache(uint16_t handle, int64_t position) {
  if (CacheAnswer != HostCacheAnswer::Ask) return CacheAnswer == HostCacheAnswer::AlwaysCached;
  const int fd = HostFdOf(handle);
  if (fd < 0 || position < 0) return false;
  const int kept = errno;
  ++HostCallCounts.HostProbes;
  // A read of one byte that may not wait: it fails with EAGAIN when the byte is not cached.
  uint8_t byte = 0;
  iovec vector{&byte, 1};
  const ssize_t got = preadv2(fd, &vector, 1, static_cast<off_t>(position), RWF_NOWAIT);
  errno = kept;
  return got >= 0;
}

long PeekHostFile(uint16_t handle, int64_t position, uint8_t* buffer, size_t count) {
  const int fd = HostFdOf(handle);
  if (fd < 0 || position < 0 || buffer == nullptr) return -1;
  const int kept = errno;
  ++HostCallCounts.HostPeeks;
  const ssize_t got = pread(fd, buffer, count, static_cast<off_t>(position));
  errno = kept;
  return static_cast<long>(got);
}

void SetHostCacheAnswer(HostCacheAnswer answer) { CacheAnswer = answer; }

void StartHintTrace() {
  Trace.clear();
  Tracing = true;
}

std::vector<HostHint> TakeHintTrace() {
  Tracing = false;
  std::vector<HostHint> taken;
  taken.swap(Trace);
  return taken;
}

}  // namespace offsweep
