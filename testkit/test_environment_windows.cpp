// The parts of the test environment that differ between hosts: Windows.
#include <io.h>
#include <stdlib.h>

#include <filesystem>

#include "testkit/test_environment.h"

namespace testkit {

namespace {

// A descriptor that is not open is an invalid parameter to the C run time, whose handler
// would end the process; while counting, it only answers -1.
void IgnoreInvalidParameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, uintptr_t) {}

}  // namespace

// Windows keeps no file system in memory that a program may count on.
std::string MemoryBackedDirectory() { return std::filesystem::temp_directory_path().string(); }

// Every host file the emulated DOS opens is a C run-time descriptor of this process, over a
// handle of its own.
int HostDescriptorCount() {
  const _invalid_parameter_handler kept = _set_invalid_parameter_handler(IgnoreInvalidParameter);
  int count = 0;
  for (int fd = 0; fd < _getmaxstdio(); ++fd) {
    if (_get_osfhandle(fd) != -1) ++count;
  }
  _set_invalid_parameter_handler(kept);
  return count;
}

std::string CaseDistinctNamesUnavailableReason() {
  return "Windows file names differ by more than case: names that differ only in case are "
         "one file there";
}

}  // namespace testkit
