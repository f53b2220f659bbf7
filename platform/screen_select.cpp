// Start-up choice of the screen renderer and the stop request raised by SIGTERM / SIGHUP.
#include <csignal>

#include "platform/screen.h"
#include "platform/terminal_renderer.h"

namespace offsweep {

namespace {

void OnStopSignal(int signal) {
  if (ScreenKit.StopSignalNumber == 0) ScreenKit.StopSignalNumber = signal;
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

bool StopRequested() { return ScreenKit.StopSignalNumber != 0; }

int StopSignal() { return ScreenKit.StopSignalNumber; }

}  // namespace offsweep
