// The process's working directory on the host.
#pragma once

#include <string>

namespace offsweep {

// Makes `path` (UTF-8; relative to the working directory, or absolute) the working directory.
// Returns 0, or the errno value that says why not (for strerror).
int EnterDirectory(const std::string& path);

}  // namespace offsweep
