/*
 * Refuses the size limit on Windows: the constructor throws the reason text, so no FileSizeLimit
 * object ever comes to exist.
 */
#include <stdexcept>

#include "testkit/file_size_limit.h"

namespace testkit {

std::string FileSizeLimitUnavailableReason() {
  return "Windows cannot limit the size of a process's files, so a full disk cannot be made "
         "for one test";
}

FileSizeLimit::FileSizeLimit(uint64_t) { throw std::logic_error(FileSizeLimitUnavailableReason()); }

FileSizeLimit::~FileSizeLimit() = default;

}  // namespace testkit
