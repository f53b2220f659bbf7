#include "platform/dos/host_read_ahead.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "platform/dos/dos_state.h"
#include "platform/dos/emulated_dos_handles.h"
#include "platform/dos/emulated_dos_host.h"
#include "platform/host/host_calls.h"
#include "platform/host/host_files.h"

namespace offsweep {

namespace {

// A whole file is read in pieces of this size into one buffer of the process. A read this
// large has the host ask the disk for requests of the disk's largest size (or of the piece),
// whatever the disk's read-ahead window: sendfile to the null device moves a pipe's worth at a
// time and leaves the disk with window-sized requests, which on a disk of the usual 128 KB
// window made twice the requests of `cat` and took twice its time under a limit of requests a
// second. Larger pieces gain nothing measurable and cost their memory.
constexpr int64_t FileReadPiece = int64_t{1} << 20;

// The host descriptor behind a handle, or -1. Nothing here may disturb the emulated DOS, and
// errno is the one piece of state its own calls read after a failure, so each call keeps it.
int HostFdOf(uint16_t handle) {
  const OpenFile* file = FindDosHandle(handle);
  if (file == nullptr || file->Kind != OpenKind::File) return -1;
  return file->Fd;
}

int64_t PiecesOf(int64_t length) { return (length + FileReadPiece - 1) / FileReadPiece; }

using ReadAt = int64_t (*)(int fd, void* buffer, size_t count, int64_t position);

// Reads the first `length` bytes of `fd` in position order with `readAt`, a piece at a time
// into one buffer that is dropped after; stops early at the end of the file. False when a
// read failed or no buffer could be had. `count`, when set, is told of every read.
bool ReadInOrder(int fd, int64_t length, ReadAt readAt, uint64_t* count) {
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[FileReadPiece]);
  if (buffer == nullptr) return false;
  for (int64_t at = 0; at < length;) {
    if (count != nullptr) ++*count;
    const auto piece = static_cast<size_t>(std::min(FileReadPiece, length - at));
    const int64_t got = readAt(fd, buffer.get(), piece, at);
    if (got < 0) return false;
    if (got == 0) break;  // the file is shorter than it was
    at += got;
  }
  return true;
}

// The helper thread owns a descriptor of its own, so that the store's files may be closed
// (and the program end) while it reads; it touches nothing else of the program.
bool ReadOnHelperThread(int fd, int64_t length) {
  const int own = DuplicateHostFile(fd);
  if (own < 0) return false;
  try {
    std::thread([own, length] {
      (void)ReadInOrder(own, length, SystemPread, nullptr);
      SystemClose(own);
    }).detach();
  } catch (const std::system_error&) {
    SystemClose(own);
    return false;
  }
  return true;
}

}  // namespace

bool HostTakesReadHints() { return HostTakesReadAdvice(); }

void HintHostRead(uint16_t handle, int64_t position, int64_t length) {
  if (Dos.ReadAhead.Tracing) Dos.ReadAhead.Trace.push_back({handle, position, length});
  const int fd = HostFdOf(handle);
  if (fd < 0 || position < 0 || length <= 0) return;
  const int kept = errno;
  ++Dos.Counts.HostHints;
  // Only advice: the host may ignore it, and a failure means no more than that.
  (void)Dos.HostCalls.Fadvise(fd, position, length);
  errno = kept;
}

bool IsInHostCache(uint16_t handle, int64_t position) {
  if (Dos.ReadAhead.CacheAnswer != HostCacheAnswer::Ask)
    return Dos.ReadAhead.CacheAnswer == HostCacheAnswer::AlwaysCached;
  const int fd = HostFdOf(handle);
  if (fd < 0 || position < 0) return false;
  const int kept = errno;
  ++Dos.Counts.HostProbes;
  const bool cached = IsCachedOnHost(fd, position);
  errno = kept;
  return cached;
}

long PeekHostFile(uint16_t handle, int64_t position, uint8_t* buffer, size_t count) {
  const int fd = HostFdOf(handle);
  if (fd < 0 || position < 0 || buffer == nullptr) return -1;
  const int kept = errno;
  ++Dos.Counts.HostPeeks;
  const int64_t got = SystemPread(fd, buffer, count, position);
  errno = kept;
  return static_cast<long>(got);
}

int64_t HostMemoryToSpare() {
  const int kept = errno;
  const int64_t spare = Dos.HostCalls.MemoryToSpare();
  errno = kept;
  return spare;
}

int64_t HostFileLength(uint16_t handle) {
  const int fd = HostFdOf(handle);
  if (fd < 0) return -1;
  const int kept = errno;
  HostEntry entry;
  const bool known = LookAtOpenHostFile(fd, entry) == 0 && entry.Kind == HostEntryKind::Regular;
  errno = kept;
  return known ? entry.Size : -1;
}

bool BringHostFileIn(uint16_t handle, int64_t length) {
  const int fd = HostFdOf(handle);
  if (fd < 0 || length <= 0) return false;
  const int kept = errno;
  bool done = false;
  if (Dos.ReadAhead.FileReading == HostFileReading::OnHelperThread) {
    // Counted as the reads it will make: the helper thread itself touches no counter.
    done = ReadOnHelperThread(fd, length);
    if (done) Dos.Counts.HostFileReads += static_cast<uint64_t>(PiecesOf(length));
  } else {
    done = ReadInOrder(fd, length, Dos.HostCalls.CacheRead, &Dos.Counts.HostFileReads);
  }
  errno = kept;
  return done;
}

void SetHostFileReading(HostFileReading way) { Dos.ReadAhead.FileReading = way; }

void SetHostCacheAnswer(HostCacheAnswer answer) { Dos.ReadAhead.CacheAnswer = answer; }

void StartHintTrace() {
  Dos.ReadAhead.Trace.clear();
  Dos.ReadAhead.Tracing = true;
}

std::vector<HostHint> TakeHintTrace() {
  Dos.ReadAhead.Tracing = false;
  std::vector<HostHint> taken;
  taken.swap(Dos.ReadAhead.Trace);
  return taken;
}

}  // namespace offsweep
