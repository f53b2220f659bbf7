// What the host says about a file that the program names the DOS way (host_file_facts.h), for
// telling a person why the file could not be opened; looking changes nothing.
#pragma once

#include <string_view>

#include "platform/host/host_file_facts.h"

namespace offsweep {

// `dosName` is looked up as the emulated DOS looks names up (relative to its current
// directory, without regard to case).
HostFileFacts LookAtHostFile(std::string_view dosName);

}  // namespace offsweep
