// The plain renderer's behaviour that rests on POSIX processes and signals.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "platform/runtime/runtime.h"
#include "platform/screen/screen.h"
#include "platform/screen/text_output.h"
#include "testkit/forked_runs.h"
#include "tests/screen/plain_renderer_fixture.h"

using namespace offsweep;

namespace {

// The plain renderer buffers standard output; a Halt must still deliver every byte. The
// program runs in a child process whose standard output is a pipe.
TEST_F(PlainRendererTest, HaltDeliversBufferedTextBeforeTheProcessEnds) {
  if (const std::string why = testkit::ForkUnavailableReason(); !why.empty()) GTEST_SKIP() << why;
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  std::fflush(stdout);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    RunTime.ExitProc = nullptr;
    StartScreenKit();
    for (int i = 0; i < 200; ++i) WriteLine("line of the program's text output");
    WriteText("no line end");
    Halt(4);
  }
  close(pipeEnds[1]);
  std::string shown;
  char chunk[4096];
  for (ssize_t n; (n = read(pipeEnds[0], chunk, sizeof chunk)) > 0;)
    shown.append(chunk, static_cast<size_t>(n));
  close(pipeEnds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 4);
  std::string expected;
  for (int i = 0; i < 200; ++i) expected += "line of the program's text output\n";
  EXPECT_EQ(shown, expected + "no line end\n");
}

void MarkInterrupt(int) {}

TEST_F(PlainRendererTest, CheckBreakOffIgnoresInterruptUntilSwitchedOn) {
  struct sigaction mine {
  }, seen{}, old{};
  mine.sa_handler = MarkInterrupt;
  sigemptyset(&mine.sa_mask);
  sigaction(SIGINT, &mine, &old);

  SetCheckBreak(false);
  SetCheckBreak(false);  // a second switch-off must not forget the first disposition
  sigaction(SIGINT, nullptr, &seen);
  EXPECT_EQ(seen.sa_handler, SIG_IGN);
  EXPECT_FALSE(ScreenKit.Model.CheckBreak);
  raise(SIGINT);  // ignored: the test goes on

  SetCheckBreak(true);
  sigaction(SIGINT, nullptr, &seen);
  EXPECT_EQ(seen.sa_handler, MarkInterrupt);
  EXPECT_TRUE(ScreenKit.Model.CheckBreak);
  sigaction(SIGINT, &old, nullptr);
}

}  // namespace
