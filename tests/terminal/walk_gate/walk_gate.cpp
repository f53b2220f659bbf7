// Preloaded into the program by the terminal tests, so that a test finds the walk at rest at a
// point of its own choosing, however fast the machine or the sweep is. While the file named by
// OFFSWEEP_WALK_GATE exists, the process stops itself (SIGSTOP) before every
// OFFSWEEP_WALK_GATE_EVERY-th positioned read, having first written to that name + ".written"
// how many bytes it has written to standard output so far (the test waits until the terminal
// has taken them all before it looks at the screen). SIGCONT lets the walk go on to the next
// stop; removing the gate file lets it run to its end.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using ReadAtCall = ssize_t (*)(int, void*, size_t, off_t);
using WriteCall = ssize_t (*)(int, const void*, size_t);

WriteCall RealWrite() {
  static const WriteCall real = reinterpret_cast<WriteCall>(dlsym(RTLD_NEXT, "write"));
  return real;
}

unsigned long long BytesToStdout = 0;
unsigned long long Reads = 0;

void NoteBytesWritten(const char* gate) {
  const std::string path = std::string(gate) + ".written";
  const std::string temporary = path + ".part";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return;
  const std::string text = std::to_string(BytesToStdout) + "\n";
  const bool written =
      RealWrite()(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (written) rename(temporary.c_str(), path.c_str());  // the test never reads half a count
}

void StopAtTheGate() {
  static const char* const gate = std::getenv("OFFSWEEP_WALK_GATE");
  static const long every = [] {
    const char* text = std::getenv("OFFSWEEP_WALK_GATE_EVERY");
    return text == nullptr ? 0L : std::strtol(text, nullptr, 10);
  }();
  if (gate == nullptr || every <= 0 || ++Reads % static_cast<unsigned long long>(every) != 0) {
    return;
  }
  if (access(gate, F_OK) != 0) return;
  NoteBytesWritten(gate);
  raise(SIGSTOP);
}

ReadAtCall RealReadAt(const char* name) {
  return reinterpret_cast<ReadAtCall>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t position) {
  static const ReadAtCall real = RealReadAt("pread");
  StopAtTheGate();
  return real(fd, buffer, count, position);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off_t position) {
  static const ReadAtCall real = RealReadAt("pread64");
  StopAtTheGate();
  return real(fd, buffer, count, position);
}

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
  const ssize_t written = RealWrite()(fd, buffer, count);
  if (fd == STDOUT_FILENO && written > 0) BytesToStdout += static_cast<unsigned long long>(written);
  return written;
}
