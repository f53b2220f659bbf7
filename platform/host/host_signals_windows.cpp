// Stop requests and the keyboard's interrupt as the Windows console's control events. The
// console calls the handler on a thread of its own, so what it reads is atomic.
//   Ctrl-Break, shutdown      -> a stop request with TerminateSignal (as SIGTERM)
//   window closed, log-off    -> a stop request with HangUpSignal (as SIGHUP)
//   Ctrl-C                    -> passed on to the default handler, which ends the process as
//                                SIGINT does, unless the run ignores the interrupt
// After a close, log-off or shutdown event Windows ends the process as soon as the handler
// returns, so the handler waits there: the walk ends after the entry in hand and the program
// exits with its own status, which ends this thread too. Windows gives it a few seconds.
#include "platform/host/host_signals_windows.h"

#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/host_console_mode_windows.h"
#include "platform/host/host_signals.h"

namespace offsweep {

namespace {

// Longer than Windows waits for a handler after a close event; the process ends first.
constexpr DWORD WaitAfterCloseMs = 30'000;

// The status a POSIX shell shows for a death by SIGPIPE.
constexpr int BrokenPipeStatus = 128 + 13;

struct ConsoleEventState {
  std::atomic<StopRequestHandler> OnStop{nullptr};
  std::atomic<bool> InterruptIgnored{false};
  std::atomic<bool> HandlerInstalled{false};
};

ConsoleEventState ConsoleEvents;

void NoteStop(int signal) {
  const StopRequestHandler handler = ConsoleEvents.OnStop.load();
  if (handler != nullptr) handler(signal);
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  const ConsoleEventAnswer answer = AnswerConsoleEvent(event);
  if (answer.WaitForExit) {
    // Windows may end the process before its exit puts the console's mode back.
    GiveConsoleBack();
    Sleep(WaitAfterCloseMs);
  }
  return answer.Taken ? TRUE : FALSE;
}

void InstallHandler() {
  if (ConsoleEvents.HandlerInstalled.load()) return;
  if (SetConsoleCtrlHandler(OnConsoleEvent, TRUE)) ConsoleEvents.HandlerInstalled.store(true);
}

}  // namespace

ConsoleEventAnswer AnswerConsoleEvent(DWORD event) {
  const bool catching = ConsoleEvents.OnStop.load() != nullptr;
  switch (event) {
    case CTRL_C_EVENT:
      return {ConsoleEvents.InterruptIgnored.load(), false};
    case CTRL_BREAK_EVENT:
      if (catching) NoteStop(TerminateSignal);
      return {catching, false};
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      if (catching) NoteStop(event == CTRL_SHUTDOWN_EVENT ? TerminateSignal : HangUpSignal);
      return {catching, catching};
    default:
      return {};
  }
}

void CatchStopRequests(StopRequestHandler handler) {
  ConsoleEvents.OnStop.store(handler);
  InstallHandler();
}

bool IgnoreInterrupt(KeptInterruptHandling& kept) {
  InstallHandler();
  if (!ConsoleEvents.HandlerInstalled.load()) return false;
  const bool before = ConsoleEvents.InterruptIgnored.exchange(true);
  std::memcpy(kept.Bytes, &before, sizeof before);
  return true;
}

void RestoreInterrupt(const KeptInterruptHandling& kept) {
  bool before = false;
  std::memcpy(&before, kept.Bytes, sizeof before);
  ConsoleEvents.InterruptIgnored.store(before);
}

// A write to a pipe whose reader has gone fails with an error on Windows; no signal ends
// the process.
void IgnoreBrokenPipe() {}

// The C run time maps only ERROR_BROKEN_PIPE to EPIPE; a pipe whose reader closed it while it
// is written to answers ERROR_NO_DATA, and one never or no longer connected (a console that
// was closed) ERROR_PIPE_NOT_CONNECTED, both EINVAL to the run time.
int FailedWriteErrno() {
  const int error = errno;
  if (error != EINVAL) return error;
  for (const DWORD cause : {GetLastError(), static_cast<DWORD>(_doserrno)}) {
    if (cause == ERROR_BROKEN_PIPE || cause == ERROR_NO_DATA || cause == ERROR_PIPE_NOT_CONNECTED) {
      return EPIPE;
    }
  }
  return error;
}

void EndByBrokenPipe() {
  GiveConsoleBack();  // _Exit runs no exit handler
  std::_Exit(BrokenPipeStatus);
}

}  // namespace offsweep
