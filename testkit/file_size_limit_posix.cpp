#include <sys/resource.h>

#include <csignal>

#include "testkit/file_size_limit.h"

namespace testkit {

std::string FileSizeLimitUnavailableReason() { return {}; }

// A write past the limit would raise SIGXFSZ, which ends the process unless ignored; ignored,
// the write is short or fails with EFBIG.
FileSizeLimit::FileSizeLimit(uint64_t bytes) {
  previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  previous_ = limit.rlim_cur;
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(previous_);
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previousSignal_);
}

}  // namespace testkit
