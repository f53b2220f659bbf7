// A program whose output is a pipe that its reader has closed must go on to its own end (its
// writes fail), not be ended by SIGPIPE.
#include <gtest/gtest.h>

#include <csignal>

#include "platform/machine/interrupt_vectors.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"

using namespace offsweep;

namespace {

TEST(RunTimeStartTest, IgnoresBrokenPipe) {
  std::signal(SIGPIPE, SIG_DFL);
  StartRunTime();
  struct sigaction pipeAction {};
  ASSERT_EQ(sigaction(SIGPIPE, nullptr, &pipeAction), 0);
  EXPECT_EQ(pipeAction.sa_handler, SIG_IGN) << "a closed output must not end the run";
  ResetInterruptVectors();
}

}  // namespace
