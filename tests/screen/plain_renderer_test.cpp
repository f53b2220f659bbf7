#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "testkit/forked_runs.h"
#include "platform/runtime.h"
#include "platform/screen.h"

using namespace offsweep;

namespace {

// Runs `body` with standard output sent to a file and returns what reached the file.
std::string CaptureStdout(const std::function<void()>& body) {
  char path[] = "/tmp/offsweep-stdout-XXXXXX";
  const int file = mkstemp(path);
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  dup2(file, STDOUT_FILENO);
  body();
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(file);
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path);
  return text;
}

class PlainRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScreenModel();
    RunTime.ExitProc = nullptr;
  }
  void TearDown() override {
    SetScreenRenderer(SilentRenderer());
    RunTime.ExitProc = nullptr;
  }
};

TEST_F(PlainRendererTest, WritesTheTextAloneWithNewlineLineEnds) {
  const std::string shown = CaptureStdout([] {
    SetScreenRenderer(PlainRenderer());
    ClearWindow();
    SetWindow(1, 2, 80, 25);
    WriteText("Error:  ");
    WriteLine("10000");
    WriteDirect(" Processing:  A.ZIP ", 23, 1, 0x1E);
    WriteText("a\rb\bc\a");  // a CR on its own stays, as do the other bytes
    WriteText("half\r");     // a line end split across two writes is still one line end
    WriteText("\nnext \xFE");
    ClearWindow();
    WriteText("last\r");
    PlainRenderer()->Stop();
  });
  // The output ends with a line end even when the text does not.
  EXPECT_EQ(shown, "Error:  10000\na\rb\bc\ahalf\nnext \xFE" "last\r\n");
}

TEST_F(PlainRendererTest, SilentRendererShowsNothing) {
  const std::string shown = CaptureStdout([] {
    SetScreenRenderer(SilentRenderer());
    WriteLine("hidden");
    SilentRenderer()->Stop();
  });
  EXPECT_EQ(shown, "");
  EXPECT_EQ(ScreenKit.Model.Cells[0][0].Char, 'h');
}

std::string Order;
ExitProcedure KeptByEarlierUnit = nullptr;
void EarlierUnitExit() {
  Order += "earlier";
  RunTime.ExitProc = KeptByEarlierUnit;
}

// Standard output is a file here, so the kit picks the plain renderer; its exit procedure
// flushes the output, gives Ctrl-Break back and hands over to the unit started before it.
TEST_F(PlainRendererTest, ScreenKitChainsItsExitBeforeEarlierUnits) {
  Order.clear();
  KeptByEarlierUnit = RunTime.ExitProc;
  RunTime.ExitProc = EarlierUnitExit;
  const std::string shown = CaptureStdout([] {
    StartScreenKit();
    StartScreenKit();  // a second start does not chain the kit twice
    EXPECT_EQ(CurrentScreenRenderer(), PlainRenderer());
    SetCheckBreak(false);
    WriteText("done\r");
    RunExitProcedures();
  });
  EXPECT_EQ(shown, "done\r\n");
  EXPECT_EQ(Order, "earlier");
  EXPECT_EQ(RunTime.ExitProc, nullptr);
  EXPECT_TRUE(ScreenKit.Model.CheckBreak);
}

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
  for (ssize_t n; (n = read(pipeEnds[0], chunk, sizeof chunk)) > 0;) shown.append(chunk, static_cast<size_t>(n));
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
  struct sigaction mine {}, seen {}, old {};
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
