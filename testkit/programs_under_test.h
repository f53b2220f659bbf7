// The programs that the tests start. By default this build's own (or, in a cross build, the
// launcher scripts that start them through the emulator); a native build's tests drive
// another build's programs when OFFSWEEP_PROGRAMS_UNDER_TEST names that build's directory of
// launcher scripts (offsweep, offsweep-store, offsweep-hold, and a file `target` that names the
// target they are built for), so that one native build serves every cross build.
#pragma once

#include <string>

namespace testkit {

// The path of offsweep as the tests start it.
const std::string& SweepProgram();
// The path of offsweep-store as the tests start it.
const std::string& StoreProgram();
// The path of offsweep-hold as the tests start it.
const std::string& HoldProgram();
// The target the programs under test are built for ("windows", "aarch64"), or "" for this
// build's own.
const std::string& ProgramsTarget();

}  // namespace testkit
