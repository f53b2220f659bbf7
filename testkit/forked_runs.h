// Whether a test may run code in another process, or a thread, here; and starting the built
// program as a child. A cross build's suite runs under a user-mode emulator, and the one on
// the build machines (qemu-user 7.2) never lets a forked child run on: the child spins and
// the test would hang. Windows has no fork at all, and no POSIX signals. Tests that need one
// of these ask first and skip with the reason; the cross test script runs the suites that
// start the program from a native build instead, against the cross-built programs.
#pragma once

#include <string>

namespace testkit {

// Empty where forked children run; else why they do not.
std::string ForkUnavailableReason();
// Empty where a test may start a thread; else why not (the same emulator hangs in the new
// thread's start as in a forked child's).
std::string ThreadUnavailableReason();
// Empty where GoogleTest's death tests run (in a forked child on POSIX hosts, in the test
// program started again on Windows); else why not.
std::string DeathTestUnavailableReason();
// Empty where a death test may raise SIGTERM to ask the run to stop as the host asks it;
// else why not.
std::string StopSignalUnavailableReason();
// Empty where a test may start the built program (RunProgramIn); else why not.
std::string ProgramStartUnavailableReason();

// Starts `program` with no arguments in directory `dir`, with no input, its standard output
// and error both to `outputPath` and TERM unset, and waits for it: its exit code, or -1 when
// it could not be started or did not end by itself.
int RunProgramIn(const std::string& program, const std::string& dir, const std::string& outputPath);

// The programs that the tests start may be another target's (a native build drives a cross
// build's programs through launcher scripts). Empty where a library preloaded by a test
// reaches the program; else why it does not.
std::string PreloadUnavailableReason();
// Empty where a lock that the test process takes on a store file (flock) is one the program
// meets; else why it is not.
std::string TestLockUnavailableReason();
// Empty where a POSIX signal that the test sends to the program reaches it as one; else why
// it does not.
std::string SignalUnavailableReason();

// Empty where the program under test keeps the access time of a file it only reads; else
// why it cannot.
std::string AccessTimesUnkeptReason();

// `hostPath` (absolute) as the program under test shows it in its messages: a Windows program
// run by wine sees the host's root as drive Z: and separates directories with '\'.
std::string ShownPath(const std::string& hostPath);

}  // namespace testkit
