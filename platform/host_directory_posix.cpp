/*
 * Returns chdir's errno only on failure; an empty path gives ENOENT.
 */
#include <cerrno>

#include <unistd.h>

#include "platform/host_directory.h"

namespace offsweep {

int EnterDirectory(const std::string& path) { return chdir(path.c_str()) == 0 ? 0 : errno; }

}  // namespace offsweep
