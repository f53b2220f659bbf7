/*
 * Tells tests what a POSIX host lets them do, and runs a program as a child process. The answers
 * are settled at compile time: a build with OFFSWEEP_TEST_EMULATOR defined gives reasons that
 * quote its text, any other build gives empty ones.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testkit/forked_runs.h"

namespace testkit {

std::string ForkUnavailableReason() {
#ifdef OFFSWEEP_TEST_EMULATOR
  return std::string("the tests run under ") + OFFSWEEP_TEST_EMULATOR +
         ", whose forked children never run on; the cross test script runs the program's own "
         "tests from a native build against this build's programs";
#else
  return {};
#endif
}

std::string ThreadUnavailableReason() {
#ifdef OFFSWEEP_TEST_EMULATOR
  return std::string("the tests run under ") + OFFSWEEP_TEST_EMULATOR +
         ", where a new thread never starts running";
#else
  return {};
#endif
}

// Death tests run in a forked child here.
std::string DeathTestUnavailableReason() { return ForkUnavailableReason(); }

std::string StopSignalUnavailableReason() { return ForkUnavailableReason(); }

std::string ProgramStartUnavailableReason() { return ForkUnavailableReason(); }

int RunProgramIn(const std::string& program, const std::string& dir,
                 const std::string& outputPath) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    // The directory changes before anything is opened, so a relative outputPath is resolved in
    // `dir`. The child leaves through _exit, which skips the exit handlers and the buffered output
    // copied from the test process.
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    unsetenv("TERM");
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  // A child that exits with 3 gives 3; one ended by a signal has no exit code and gives -1.
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testkit
