// What the programs under test lack when they are another target's: the same on every host
// that drives them.
#include "testkit/forked_runs.h"

#include "testkit/programs_under_test.h"

namespace testkit {

// Any target name other than "windows" gets the empty answer, so a newly added target counts as
// able until a case is written for it. The three functions after this one decide the same way.
std::string PreloadUnavailableReason() {
  if (ProgramsTarget() != "windows") return {};
  return "the program under test is a Windows program run by wine: a preloaded Linux library "
         "reaches wine, never the program";
}

std::string TestLockUnavailableReason() {
  if (ProgramsTarget() != "windows") return {};
  return "the program under test is a Windows program, whose lock (LockFileEx, kept by the "
         "wine server) a flock of the test's never meets; the lock tests with offsweep-hold "
         "hold it the Windows way";
}

std::string SignalUnavailableReason() {
  if (ProgramsTarget() != "windows") return {};
  return "the program under test is a Windows program: a POSIX signal sent to its wine process "
         "is no console event of the program's";
}

std::string AccessTimesUnkeptReason() {
  if (ProgramsTarget() != "windows") return {};
  return "the program under test is a Windows program run by wine, whose reads are Linux reads "
         "of the file: they move its access time whatever the program asks";
}

std::string ShownPath(const std::string& hostPath) {
  if (ProgramsTarget() != "windows") return hostPath;
  // The drive is put in front first and the separators are turned afterwards, so /tmp/a/b.dat is
  // shown as Z:\tmp\a\b.dat. Without the leading slash of an absolute path the result would name a
  // place relative to the drive's current directory.
  std::string shown = "Z:" + hostPath;
  for (char& c : shown) {
    if (c == '/') c = '\\';
  }
  return shown;
}

}  // namespace testkit
