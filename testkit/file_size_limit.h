// A limit on the size of the files this process writes, for the tests of a full disk: the host
// answers a write past it as a full disk answers (a short write, then ENOSPC or EFBIG).
#pragma once

#include <cstdint>
#include <string>

namespace testkit {

// Empty where the host can limit the size of a process's files; else why not.
std::string FileSizeLimitUnavailableReason();

// While it lives, no file of this process grows past `bytes`; the old limit comes back after.
// Throws where FileSizeLimitUnavailableReason says why it cannot be had.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  uint64_t previous_ = 0;
  void (*previousSignal_)(int) = nullptr;
};

}  // namespace testkit
