// On Windows: the console's control events as the stop requests and the interrupt that
// SIGTERM, SIGHUP and SIGINT are on POSIX hosts, and the screen drawn on a real console.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>

#include "platform/host/host_signals.h"
#include "platform/host/host_signals_windows.h"
#include "platform/screen/screen.h"
#include "platform/screen/terminal_renderer.h"

using namespace offsweep;

namespace {

std::atomic<int> StopSeen{0};
std::atomic<int> InterruptsPassedOn{0};

void RecordStop(int signal) { StopSeen.store(signal); }

// The last handler in the process's list (installed before main, so before any of the
// program's): a Ctrl-C that reaches it was passed on, and it keeps the default handler from
// ending the test.
BOOL WINAPI LastHandler(DWORD event) {
  if (event != CTRL_C_EVENT) return FALSE;
  InterruptsPassedOn.fetch_add(1);
  return TRUE;
}
const bool LastHandlerInstalled = SetConsoleCtrlHandler(LastHandler, TRUE) != 0;

// Waits for `condition` up to a generous bound: a slow machine only waits longer.
bool WaitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 6000 && !condition(); ++i) Sleep(10);
  return condition();
}

// A console for the process: the one it has, or a new one whose standard handles are not
// taken over (the test's output still goes where it went).
bool HasConsole() {
  const HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return false;
  CloseHandle(console);
  return true;
}

bool EnsureConsole() {
  if (HasConsole()) return true;
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  FreeConsole();
  const bool made = AllocConsole() != 0;
  SetStdHandle(STD_INPUT_HANDLE, in);
  SetStdHandle(STD_OUTPUT_HANDLE, out);
  SetStdHandle(STD_ERROR_HANDLE, err);
  return made;
}

TEST(ConsoleEventsTest, EachEventIsAnsweredAsItsSignalIsOnPosixHosts) {
  struct Case {
    const char* Title;
    DWORD Event;
    bool Catching;
    bool InterruptIgnored;
    bool Taken;
    bool WaitForExit;
    int Signal;
  };
  const Case cases[] = {
      {"Ctrl-Break is SIGTERM", CTRL_BREAK_EVENT, true, false, true, false, TerminateSignal},
      {"closing the window is SIGHUP", CTRL_CLOSE_EVENT, true, false, true, true, HangUpSignal},
      {"logging off is SIGHUP", CTRL_LOGOFF_EVENT, true, false, true, true, HangUpSignal},
      {"shutdown is SIGTERM", CTRL_SHUTDOWN_EVENT, true, false, true, true, TerminateSignal},
      {"Ctrl-C goes on to the default", CTRL_C_EVENT, true, false, false, false, 0},
      {"Ctrl-C ignored", CTRL_C_EVENT, true, true, true, false, 0},
      {"Ctrl-Break ignored is still a stop", CTRL_BREAK_EVENT, true, true, true, false,
       TerminateSignal},
      {"Ctrl-Break before stops are caught", CTRL_BREAK_EVENT, false, false, false, false, 0},
      {"a close before stops are caught", CTRL_CLOSE_EVENT, false, false, false, false, 0},
      {"an event of no meaning here", 99, true, false, false, false, 0},
  };
  for (const Case& c : cases) {
    CatchStopRequests(c.Catching ? RecordStop : nullptr);
    KeptInterruptHandling kept;
    if (c.InterruptIgnored) {
      ASSERT_TRUE(IgnoreInterrupt(kept)) << c.Title;
    }
    StopSeen.store(0);
    const ConsoleEventAnswer answer = AnswerConsoleEvent(c.Event);
    if (c.InterruptIgnored) RestoreInterrupt(kept);
    EXPECT_EQ(answer.Taken, c.Taken) << c.Title;
    EXPECT_EQ(answer.WaitForExit, c.WaitForExit) << c.Title;
    EXPECT_EQ(StopSeen.load(), c.Signal) << c.Title;
  }
  CatchStopRequests(nullptr);
}

TEST(ConsoleEventsTest, TheInterruptIgnoredAndPutBackNestsAsTheKitUsesIt) {
  KeptInterruptHandling outer;
  KeptInterruptHandling inner;
  ASSERT_TRUE(IgnoreInterrupt(outer));
  ASSERT_TRUE(IgnoreInterrupt(inner));
  RestoreInterrupt(inner);
  EXPECT_TRUE(AnswerConsoleEvent(CTRL_C_EVENT).Taken) << "still ignored by the outer one";
  RestoreInterrupt(outer);
  EXPECT_FALSE(AnswerConsoleEvent(CTRL_C_EVENT).Taken);
}

// The kit's stop request, which the sweep reads after each entry, comes from the console's
// events once the renderer is chosen; the first request is the one the walk's end names.
TEST(ConsoleEventsTest, TheKitsStopRequestComesFromTheConsolesEvents) {
  const struct {
    const char* Title;
    DWORD First;
    DWORD Second;
    int Signal;
  } cases[] = {
      {"Ctrl-Break, then the window closed", CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT, TerminateSignal},
      {"the window closed, then Ctrl-Break", CTRL_CLOSE_EVENT, CTRL_BREAK_EVENT, HangUpSignal},
      {"Ctrl-C is no stop request", CTRL_C_EVENT, CTRL_C_EVENT, 0},
  };
  for (const auto& c : cases) {
    ResetScreenKit();
    ChooseScreenRenderer();
    EXPECT_FALSE(StopRequested()) << c.Title;
    AnswerConsoleEvent(c.First);
    AnswerConsoleEvent(c.Second);
    EXPECT_EQ(StopRequested(), c.Signal != 0) << c.Title;
    EXPECT_EQ(StopSignal(), c.Signal) << c.Title;
  }
  CatchStopRequests(nullptr);
  ResetScreenKit();
}

// A real event through the console. The console delivers it on a thread of its own.
TEST(ConsoleEventsTest, ARealCtrlCIsPassedOnAndIsNoStopRequest) {
  ASSERT_TRUE(LastHandlerInstalled);
  ASSERT_TRUE(EnsureConsole());
  CatchStopRequests(RecordStop);
  StopSeen.store(0);
  const int before = InterruptsPassedOn.load();
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
  EXPECT_TRUE(WaitFor([&] { return InterruptsPassedOn.load() > before; }));
  EXPECT_EQ(StopSeen.load(), 0);
  CatchStopRequests(nullptr);
}

// Ctrl-Break through the console: where the console cannot raise it (some emulating hosts
// refuse the event), the answer above is all that can be shown.
TEST(ConsoleEventsTest, ARealCtrlBreakIsAStopRequest) {
  ASSERT_TRUE(EnsureConsole());
  CatchStopRequests(RecordStop);
  StopSeen.store(0);
  if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) {
    CatchStopRequests(nullptr);
    GTEST_SKIP() << "this console does not raise Ctrl-Break (error " << GetLastError() << ")";
  }
  EXPECT_TRUE(WaitFor([] { return StopSeen.load() != 0; }));
  EXPECT_EQ(StopSeen.load(), TerminateSignal);
  CatchStopRequests(nullptr);
}

// Standard output put on the console's active screen buffer for the life of the object.
class OutputOnConsole {
 public:
  OutputOnConsole()
      : saved_(GetStdHandle(STD_OUTPUT_HANDLE)),
        console_(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                             nullptr)) {
    if (console_ != INVALID_HANDLE_VALUE) SetStdHandle(STD_OUTPUT_HANDLE, console_);
  }
  ~OutputOnConsole() {
    SetStdHandle(STD_OUTPUT_HANDLE, saved_);
    if (console_ != INVALID_HANDLE_VALUE) CloseHandle(console_);
  }
  OutputOnConsole(const OutputOnConsole&) = delete;
  OutputOnConsole& operator=(const OutputOnConsole&) = delete;
  bool Ready() const { return console_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE saved_;
  HANDLE console_;
};

// The characters and attributes of one row of the console's active screen buffer.
struct ConsoleRow {
  std::wstring Text;
  std::basic_string<WORD> Attributes;
};

HANDLE OpenActiveBuffer() {
  return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

ConsoleRow ReadRow(HANDLE buffer, COORD at, int columns) {
  ConsoleRow out;
  out.Text.assign(static_cast<size_t>(columns), L'\0');
  out.Attributes.assign(static_cast<size_t>(columns), 0);
  DWORD read = 0;
  ReadConsoleOutputCharacterW(buffer, out.Text.data(), static_cast<DWORD>(columns), at, &read);
  ReadConsoleOutputAttribute(buffer, out.Attributes.data(), static_cast<DWORD>(columns), at, &read);
  return out;
}

// `row` of the active buffer's window, or, with `aboveCursor`, the row above its cursor.
ConsoleRow ReadActiveRow(int row, int columns, bool aboveCursor = false) {
  const HANDLE active = OpenActiveBuffer();
  if (active == INVALID_HANDLE_VALUE) return {};
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(active, &info);
  const SHORT y = aboveCursor ? static_cast<SHORT>(info.dwCursorPosition.Y - 1)
                              : static_cast<SHORT>(info.srWindow.Top + row);
  const ConsoleRow out = ReadRow(active, COORD{info.srWindow.Left, y}, columns);
  CloseHandle(active);
  return out;
}

TEST(ConsoleRendererTest, TheScreenIsDrawnOnTheConsoleWithItsGlyphsAndAttributes) {
  ASSERT_TRUE(EnsureConsole());
  OutputOnConsole output;
  if (!output.Ready() || !TerminalUsable()) {
    GTEST_SKIP() << "the console has no screen buffer to draw on (a headless host's console)";
  }
  ResetScreenKit();
  SetScreenRenderer(TerminalRenderer());
  WriteDirect("\xC9\xCD\x01 offsweep", 1, 1, 0x1E);
  const ConsoleRow drawn = ReadActiveRow(0, 12);
  CurrentScreenRenderer()->Stop();
  EXPECT_EQ(drawn.Text, L"\u2554\u2550\u263A offsweep");
  for (size_t i = 0; i < drawn.Attributes.size(); ++i) {
    EXPECT_EQ(drawn.Attributes[i] & 0xFF, 0x1E) << "column " << i + 1;
  }
  // The console's own buffer is back, with the screen's text left in it.
  EXPECT_EQ(ReadActiveRow(0, 12, true).Text, L"\u2554\u2550\u263A offsweep");
  ResetScreenKit();
}

}  // namespace
