// How the Windows console's control events are answered (included only by Windows sources).
#pragma once

#include <windows.h>

namespace offsweep {

// What the handler does with one event: whether it took it (else the next handler, in the
// end the default one that ends the process, gets it) and whether it must wait for the
// program's own end before it returns, because the console ends the process when it does.
struct ConsoleEventAnswer {
  bool Taken = false;
  bool WaitForExit = false;
};

// Answers `event` (CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT, ...) and passes a stop
// request to the handler that CatchStopRequests set, if the event is one.
ConsoleEventAnswer AnswerConsoleEvent(DWORD event);

}  // namespace offsweep
