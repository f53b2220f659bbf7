// The parts of the test environment that differ between hosts: Windows.
#include <windows.h>

#include <filesystem>
#include <stdexcept>

#include "testkit/test_environment.h"

namespace testkit {

// Windows keeps no file system in memory that a program may count on.
std::string MemoryBackedDirectory() { return std::filesystem::temp_directory_path().string(); }

// Every host file the emulated DOS opens is a handle of this process.
int HostDescriptorCount() {
  DWORD count = 0;
  if (!GetProcessHandleCount(GetCurrentProcess(), &count)) {
    throw std::runtime_error("cannot count the process's handles");
  }
  return static_cast<int>(count);
}

}  // namespace testkit
