// Writes what --help and --version print. Output that does not reach standard output (a full
// disk, a closed file) is a failure, as GNU tools report it: "PROGRAM: write error: REASON"
// on standard error and exit status 1, never 0 with nothing written.
#pragma once

#include <string_view>

namespace offsweep {

// The exit status for the run: 0 when `text` was written and flushed, else 1.
int WriteInfoText(std::string_view program, std::string_view text);

}  // namespace offsweep
