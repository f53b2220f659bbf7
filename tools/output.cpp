#include "tools/output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/host_signals.h"
#include "platform/host/host_text_output.h"

namespace offsweep {

namespace {

constexpr size_t FlushThreshold = 1 << 16;

// Records a failed write; a closed pipe ends the program at once.
void WriteFailed(bool& failed, int& error) {
  // The run time ignores a broken pipe for the sweep; the tool ends by it, as cat or grep do.
  const int cause = FailedWriteErrno();
  if (cause == EPIPE) EndByBrokenPipe();
  if (!failed) error = cause;
  failed = true;
}

}  // namespace

void ReportError(std::string_view command, std::string_view message) {
  std::string line = "offsweep-store";
  if (!command.empty()) line += " " + std::string(command);
  line += ": " + std::string(message) + "\n";
  WriteStandardText(stderr, line);
}

OutputLines::~OutputLines() { Flush(); }

void OutputLines::Line(std::string_view text, std::string_view lineEnd) {
  pending_.append(text);
  pending_.append(lineEnd);
  if (pending_.size() >= FlushThreshold) Flush();
}

void OutputLines::Flush() {
  if (pending_.empty()) return;
  errno = 0;
  if (!failed_ && !WriteStandardText(stdout, pending_)) {
    WriteFailed(failed_, error_);
  }
  pending_.clear();
}

bool OutputLines::Finish(std::string_view command) {
  Flush();
  errno = 0;
  if (std::fflush(stdout) != 0) WriteFailed(failed_, error_);
  if (failed_) {
    ReportError(command, std::string("cannot write the output: ") +
                             std::strerror(error_ != 0 ? error_ : EIO));
  }
  return !failed_;
}

}  // namespace offsweep
