/*
 * Chooses the paths by which the tests start the programs: a name joined to the directory in the
 * environment variable, or a path built in through a macro. Each choice is kept in a
 * function-local static, so the variable has to be set before the first call, and a later change
 * is ignored.
 */
#include "testkit/programs_under_test.h"

#include <cstdlib>
#include <fstream>

namespace testkit {

namespace {

// The directory named by OFFSWEEP_PROGRAMS_UNDER_TEST, or "" when it is unset or empty.
std::string ProgramsDirectory() {
  const char* dir = std::getenv("OFFSWEEP_PROGRAMS_UNDER_TEST");
  return dir == nullptr ? std::string() : std::string(dir);
}

std::string ProgramPath(const char* name, const char* built) {
  const std::string dir = ProgramsDirectory();
  return dir.empty() ? std::string(built) : dir + "/" + name;
}

// The first line of the directory's `target`, or "" when it has none.
std::string TargetNamedIn(const std::string& dir) {
  // A missing file fails the stream without throwing, and `line` stays empty.
  std::ifstream file(dir + "/target");
  std::string line;
  std::getline(file, line);
  return line;
}

}  // namespace

const std::string& SweepProgram() {
  static const std::string path = ProgramPath("offsweep", OFFSWEEP_BUILT_SWEEP);
  return path;
}

const std::string& StoreProgram() {
  static const std::string path = ProgramPath("offsweep-store", OFFSWEEP_BUILT_STORE_TOOL);
  return path;
}

const std::string& HoldProgram() {
  static const std::string path = ProgramPath("offsweep-hold", OFFSWEEP_BUILT_HOLD);
  return path;
}

const std::string& ProgramsTarget() {
  static const std::string target = [] {
    const std::string dir = ProgramsDirectory();
    // The directory decides alone: without a `target` file there the result is empty, even when
    // the macro is defined.
    if (!dir.empty()) return TargetNamedIn(dir);
#ifdef OFFSWEEP_PROGRAMS_TARGET
    return std::string(OFFSWEEP_PROGRAMS_TARGET);
#else
    return std::string();
#endif
  }();
  return target;
}

}  // namespace testkit
