// The console mode is kept in a record of its own: the console calls the control handler on a
// thread of its own, and the handle and mode are set once, before main, and read after.
#include "platform/host/host_console_mode_windows.h"

#include <atomic>
#include <cstdlib>

namespace offsweep {

namespace {

struct ConsoleModeState {
  HANDLE Input = INVALID_HANDLE_VALUE;
  DWORD Mode = 0;
  std::atomic<bool> Kept{false};
};

ConsoleModeState ConsoleMode;

void GiveConsoleBackAtExit() { GiveConsoleBack(); }

// Before main: a handler installed now runs after those the run installs later, so it sees
// only the events that they leave to end the process.
[[gnu::constructor]] void TakeConsoleAtStart() {
  if (!TakeConsoleForRun()) return;
  std::atexit(GiveConsoleBackAtExit);
  SetConsoleCtrlHandler(GiveConsoleBackOnEvent, TRUE);
}

}  // namespace

DWORD ModeForTheRun(DWORD mode) {
  return (mode | ENABLE_EXTENDED_FLAGS) & ~static_cast<DWORD>(ENABLE_QUICK_EDIT_MODE);
}

bool TakeConsoleForRun() {
  if (ConsoleMode.Kept.load()) return false;
  // The console's input, whatever standard input is: a selection stalls output even when
  // input comes from a file.
  const HANDLE input =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  if (!GetConsoleMode(input, &mode) || !SetConsoleMode(input, ModeForTheRun(mode))) {
    CloseHandle(input);
    return false;
  }
  ConsoleMode.Input = input;
  ConsoleMode.Mode = mode;
  ConsoleMode.Kept.store(true);
  return true;
}

void GiveConsoleBack() {
  if (!ConsoleMode.Kept.exchange(false)) return;
  SetConsoleMode(ConsoleMode.Input, ConsoleMode.Mode);
  CloseHandle(ConsoleMode.Input);
  ConsoleMode.Input = INVALID_HANDLE_VALUE;
}

BOOL WINAPI GiveConsoleBackOnEvent(DWORD) {
  GiveConsoleBack();
  return FALSE;
}

}  // namespace offsweep
