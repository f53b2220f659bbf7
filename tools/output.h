// Standard output and standard error of the store tool: lines written in large pieces, and a
// failed write (a full disk) reported instead of passed over as success. A closed pipe (a
// reader such as head that has what it wants) ends the program quietly, by SIGPIPE, as
// the standard tools end.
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

  // Appends the text and a line end ("\r\n" for CSV rows).
  void Line(std::string_view text, std::string_view lineEnd = "\n");
  // Writes what is held and flushes standard output; false (and a message on standard
  // error) when any write failed.
  bool Finish(std::string_view command);

 private:
  void Flush();
  std::string pending_;
  bool failed_ = false;
  int error_ = 0;  // errno of the first failed write
};

}  // namespace offsweep
