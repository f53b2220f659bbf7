// Start-up choice of the screen renderer and the stop request raised by SIGTERM / SIGHUP (on
// Windows the console's Ctrl-Break and close events).
#include "platform/host/host_signals.h"
#include "platform/screen/screen.h"
#include "platform/screen/terminal_renderer.h"

namespace offsweep {

void NoteStopRequest(int signal) {
  if (ScreenKit.StopSignalNumber == 0) ScreenKit.StopSignalNumber = signal;
}

const ScreenRenderer* ChooseScreenRenderer() {
  CatchStopRequests(NoteStopRequest);
  return TerminalUsable() ? TerminalRenderer() : PlainRenderer();
}

bool StopRequested() { return ScreenKit.StopSignalNumber != 0; }

int StopSignal() { return ScreenKit.StopSignalNumber; }

}  // namespace offsweep
