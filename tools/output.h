// Standard output and standard error of the store tool: lines written in large pieces, and a
// failed write (a full disk, a closed pipe) reported instead of passed over as success.
#pragma once

#include <string>
#include <string_view>

namespace offsweep {

// "offsweep-store COMMAND: MESSAGE" on standard error.
void ReportError(std::string_view command, std::string_view message);

class OutputLines {
 public:
  OutputLines() = default;
  OutputLines(const OutputLines&) = delete;
  OutputLines& operator=(const OutputLines&) = delete;
  ~OutputLines();

  // Appends the text and a line end.
  void Line(std::string_view text);
  // Writes what is held and flushes standard output; false (and a message on standard
  // error) when any write failed.
  bool Finish(std::string_view command);

 private:
  void Flush();
  std::string pending_;
  bool failed_ = false;
};

}  // namespace offsweep
