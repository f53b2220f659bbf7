// Preloaded into the program by the end-to-end tests: the N-th call of pread (N from the
// environment variable OFFSWEEP_SHORT_PREAD_AT; 0 or unset: none) moves only half the bytes
// asked for, as a host read cut short does. At exit the number of pread calls made is written
// to the file named by OFFSWEEP_PREAD_COUNT_FILE, if set.
#include <dlfcn.h>
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>

namespace {

long Calls = 0;

long CutAt() {
  static const long at = [] {
    const char* value = std::getenv("OFFSWEEP_SHORT_PREAD_AT");
    return value == nullptr ? 0L : std::strtol(value, nullptr, 10);
  }();
  return at;
}

struct CountAtExit {
  ~CountAtExit() {
    const char* path = std::getenv("OFFSWEEP_PREAD_COUNT_FILE");
    if (path == nullptr) return;
    if (FILE* out = std::fopen(path, "w")) {
      std::fprintf(out, "%ld\n", Calls);
      std::fclose(out);
    }
  }
} countAtExit;

}  // namespace

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  static auto* const next =
      reinterpret_cast<ssize_t (*)(int, void*, size_t, off_t)>(dlsym(RTLD_NEXT, "pread"));
  ++Calls;
  return next(fd, buffer, Calls == CutAt() ? count / 2 : count, offset);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
  return pread(fd, buffer, count, offset);
}
