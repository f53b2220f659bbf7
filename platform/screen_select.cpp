// Start-up choice of the screen renderer and the stop request raised by SIGTERM / SIGHUP.
#include <csignal>

#include "platform/screen.h"
#include "platform/terminal_renderer.h"

namespace offsweep {

namespace {

// The signal that asked for the stop (the first one), 0 while none has.
volatile std::sig_atomic_t stopFlag = 0;

void OnStopSignal(int signal) {
  if (stopFlag == 0) stopFlag = signal;
}

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

}  // namespace

const ScreenRenderer* ChooseScreenRenderer() {
  InstallStopSignals();
  return TerminalUsable() ? TerminalRenderer() : PlainRenderer();
}

bool StopRequested() { return stopFlag != 0; }

int StopSignal() { return stopFlag; }

}  // namespace offsweep
