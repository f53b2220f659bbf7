// Preloaded into the program by the end-to-end tests: the first N calls of fsync (N from the
// environment variable OFFSWEEP_FSYNC_FAILURES) fail with EIO, as a disk that lost the
// write-back of a file reports it; every later call is the C library's own.
#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>

namespace {

long FailuresLeft() {
  static long left = [] {
    const char* value = std::getenv("OFFSWEEP_FSYNC_FAILURES");
    return value == nullptr ? 0L : std::strtol(value, nullptr, 10);
  }();
  return left--;
}

}  // namespace

extern "C" int fsync(int fd) {
  if (FailuresLeft() > 0) {
    errno = EIO;
    return -1;
  }
  static auto* const next = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  return next(fd);
}
