// The parts of the test environment that differ between hosts: POSIX hosts.
#include <unistd.h>

#include <filesystem>
#include <iterator>

#include "testkit/test_environment.h"

namespace testkit {

namespace fs = std::filesystem;

std::string MemoryBackedDirectory() {
  const char* memory = "/dev/shm";
  if (access(memory, W_OK | X_OK) == 0 && fs::is_directory(memory)) return memory;
  return fs::temp_directory_path().string();
}

int HostDescriptorCount() {
  const fs::directory_iterator fds("/proc/self/fd");
  return static_cast<int>(std::distance(fds, fs::directory_iterator()));
}

std::string CaseDistinctNamesUnavailableReason() { return {}; }

}  // namespace testkit
