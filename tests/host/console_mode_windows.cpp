// QuickEdit is off while the program runs and the console's input mode comes back as it was
// at exit and before each console event that ends the process. Where the suite has no console
// (wine started from a pipe) it makes one, and skips when it cannot; started on a terminal
// with OFFSWEEP_CONSOLE_REQUIRED set, as the cross suite runs it once more (host:console), it
// fails instead.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/host_console_mode_windows.h"

using namespace offsweep;

namespace {

constexpr DWORD QuickEditAndMore = ENABLE_EXTENDED_FLAGS | ENABLE_QUICK_EDIT_MODE |
                                   ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;

class ConsoleModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A console made here takes over the standard handles; the suite's output stays where it
    // goes.
    for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
      kept.push_back({which, GetStdHandle(which)});
    }
    made = AllocConsole() != 0;
    for (const auto& [which, handle] : kept) SetStdHandle(which, handle);
    input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) {
      const std::string why = "no console could be made or opened here (Windows error " +
                              std::to_string(GetLastError()) + ")";
      if (std::getenv("OFFSWEEP_CONSOLE_REQUIRED") != nullptr) FAIL() << why;
      GTEST_SKIP() << why;
    }
    // The test program took the console before main, as every program does; it is put back
    // so that each case takes it afresh.
    GiveConsoleBack();
  }
  void TearDown() override {
    GiveConsoleBack();
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    if (made) FreeConsole();
  }

  DWORD ModeNow() const {
    DWORD mode = 0;
    EXPECT_TRUE(GetConsoleMode(input, &mode));
    return mode;
  }

  std::vector<std::pair<DWORD, HANDLE>> kept;
  bool made = false;
  HANDLE input = INVALID_HANDLE_VALUE;
};

TEST_F(ConsoleModeTest, QuickEditIsOffForTheRunAndTheModeComesBackAtEachEnd) {
  struct Case {
    const char* Title;
    bool Event;  // else the program's exit
    DWORD Kind;
  };
  const Case cases[] = {
      {"exit", false, 0},
      {"Ctrl-C", true, CTRL_C_EVENT},
      {"Ctrl-Break", true, CTRL_BREAK_EVENT},
      {"a closed window", true, CTRL_CLOSE_EVENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Title);
    ASSERT_TRUE(SetConsoleMode(input, QuickEditAndMore));
    const DWORD before = ModeNow();
    ASSERT_NE(before & ENABLE_QUICK_EDIT_MODE, 0u) << "this console keeps no QuickEdit flag";
    ASSERT_TRUE(TakeConsoleForRun());
    EXPECT_FALSE(TakeConsoleForRun()) << "a second take must not keep the run's own mode";
    const DWORD during = ModeNow();
    EXPECT_EQ(during & ENABLE_QUICK_EDIT_MODE, 0u);
    EXPECT_EQ(during & ~ENABLE_QUICK_EDIT_MODE, before & ~ENABLE_QUICK_EDIT_MODE);
    if (c.Event) {
      EXPECT_FALSE(GiveConsoleBackOnEvent(c.Kind)) << "the event must go on to end the process";
    } else {
      GiveConsoleBack();
    }
    EXPECT_EQ(ModeNow(), before);
    GiveConsoleBack();  // a second give-back (exit after the event) changes nothing
    EXPECT_EQ(ModeNow(), before);
  }
}

}  // namespace
