#include "tools/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace offsweep {

namespace {

constexpr size_t FlushThreshold = 1 << 16;

}  // namespace

void ReportError(std::string_view command, std::string_view message) {
  std::string line = "offsweep-store";
  if (!command.empty()) line += " " + std::string(command);
  line += ": " + std::string(message) + "\n";
  std::fputs(line.c_str(), stderr);
}

OutputLines::~OutputLines() { Flush(); }

void OutputLines::Line(std::string_view text) {
  pending_.append(text);
  pending_.push_back('\n');
  if (pending_.size() >= FlushThreshold) Flush();
}

void OutputLines::Flush() {
  if (pending_.empty()) return;
  if (!failed_ && std::fwrite(pending_.data(), 1, pending_.size(), stdout) != pending_.size()) {
    failed_ = true;
  }
  pending_.clear();
}

bool OutputLines::Finish(std::string_view command) {
  Flush();
  if (std::fflush(stdout) != 0) failed_ = true;
  if (failed_)
    ReportError(command, std::string("cannot write the output: ") + std::strerror(errno));
  return !failed_;
}

}  // namespace offsweep
