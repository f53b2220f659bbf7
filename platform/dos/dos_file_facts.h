// What the host says about a file that the program names the DOS way (host_file_facts.h), for
// telling a person why the file could not be opened; looking changes nothing.
#pragma once

#include <string>
#include <string_view>

#include "platform/host/host_file_facts.h"

namespace offsweep {

// `dosName` is looked up as the emulated DOS looks names up (relative to its current
// directory, without regard to case).
HostFileFacts LookAtHostFile(std::string_view dosName);

// Why the host keeps a program from opening the file (for writing as well when
// `forWriting`), in the words every program of the package uses: "no such file", "permission
// denied", a size past the last position a DOS file position reaches, and the like; "" when
// the host stands in the way of nothing.
std::string HostFileRefusal(std::string_view dosName, bool forWriting);
// The part of HostFileRefusal that holds whatever the file's permissions: a file larger than
// a file position reaches, which no program can open as a store's file; "" for any other.
std::string HostFileSizeRefusal(std::string_view dosName);

}  // namespace offsweep
