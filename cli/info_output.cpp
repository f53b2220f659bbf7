#include "cli/info_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/host_signals.h"

namespace offsweep {

int WriteInfoText(std::string_view program, std::string_view text) {
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  const bool flushed = std::fflush(stdout) == 0;
  if (written && flushed && !std::ferror(stdout)) return 0;
  // A reader that has gone ends the program as it ends cat or grep, on Windows too, where the
  // write fails with the run time's EINVAL instead of a signal.
  const int error = FailedWriteErrno();
  if (error == EPIPE) EndByBrokenPipe();
  std::fprintf(stderr, "%.*s: write error%s%s\n", static_cast<int>(program.size()), program.data(),
               error != 0 ? ": " : "", error != 0 ? std::strerror(error) : "");
  return 1;
}

}  // namespace offsweep
