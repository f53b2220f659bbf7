// The program's command line as the host gives it, in the UTF-8 that every layer above the
// host works in.
#pragma once

#include <string>
#include <vector>

namespace offsweep {

// The arguments after the program's name. A POSIX host passes `argv` on as it stands (its
// bytes are the names the user typed); Windows hands main() its arguments in the ANSI code
// page, which loses every character outside it, so there they are read again from the
// command line the system keeps in UTF-16.
std::vector<std::string> HostArguments(int argc, char** argv);

}  // namespace offsweep
