// Text to the program's standard output or standard error as the host shows it.
#pragma once

#include <cstdio>
#include <string_view>

namespace offsweep {

// Writes `text` (UTF-8) to `stream` (stdout or stderr): as bytes to a pipe, a file or a POSIX
// terminal; on a Windows console as UTF-16, which shows every name in full whatever the
// console's code page. True when all of it was written; else errno says why, to be read
// through FailedWriteErrno (host_signals.h).
bool WriteStandardText(std::FILE* stream, std::string_view text);

}  // namespace offsweep
