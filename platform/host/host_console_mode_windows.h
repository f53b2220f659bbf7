// The console's input mode for the run (included only by Windows sources). With QuickEdit on,
// a selection made with the mouse holds every write to the console, and so the walk, until
// it is cleared; the run turns it off, and puts the mode back as it found it when the process
// ends: at exit, and before a console event (Ctrl-C, Ctrl-Break, a closed window, log-off,
// shutdown) lets Windows end it. Taken before main runs.
#pragma once

#include <windows.h>

namespace offsweep {

// `mode` with QuickEdit off (and the flag that makes the console take that change).
DWORD ModeForTheRun(DWORD mode);

// Keeps the console's input mode and sets ModeForTheRun of it; false (nothing kept) when the
// process has no console. A second call while one is kept keeps nothing new.
bool TakeConsoleForRun();
// Puts the kept mode back, once.
void GiveConsoleBack();
// The console control handler that gives the console back and passes the event on (FALSE),
// so that the next handler, in the end the system's, ends the process.
BOOL WINAPI GiveConsoleBackOnEvent(DWORD event);

}  // namespace offsweep
