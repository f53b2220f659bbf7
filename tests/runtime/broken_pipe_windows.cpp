/*
 * Skips the test under its POSIX name and prints the reason.
 */
#include <gtest/gtest.h>

namespace {

TEST(RunTimeStartTest, IgnoresBrokenPipe) {
  GTEST_SKIP() << "Windows has no SIGPIPE: a write to a pipe that nobody reads fails there "
                  "and never ends the process";
}

}  // namespace
