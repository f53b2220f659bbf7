// Whether a test may run code in a forked child process here. A cross build's suite runs
// under a user-mode emulator, and the one on the build machines (qemu-user 7.2) never lets a
// forked child run on: the child spins and the test would hang. Tests that fork (to run the
// program, to take a signal alone, death tests) ask first and skip with the reason; the cross
// test script runs the suites that start the program from a native build instead, against the
// cross-built programs.
#pragma once

#include <string>

namespace testkit {

// Empty where forked children run; else why they do not.
std::string ForkUnavailableReason();
// Empty where a test may start a thread; else why not (the same emulator hangs in the new
// thread's start as in a forked child's).
std::string ThreadUnavailableReason();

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
