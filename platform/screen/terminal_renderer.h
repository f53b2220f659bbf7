// The full-screen renderer of the text-screen kit: screen memory drawn at the top left of the
// terminal (through curses on a POSIX host) or of the Windows console, CP437 as Unicode,
// attributes as colours, repainted at a bounded pace. One file per host implements it.
#pragma once

#include "platform/screen/screen.h"

namespace offsweep {

// True when standard output is a terminal and TERM names a usable one (set, not "dumb",
// known to terminfo, with cursor addressing), or on Windows when it is a console. Leaves the
// terminal untouched.
bool TerminalUsable();

// The renderer. Drawing starts at the first change of the model; Stop repaints once more,
// restores the terminal, and then prints the screen's text so that it stays readable in the
// shell. If drawing cannot start, nothing is drawn and Stop still prints the text.
const ScreenRenderer* TerminalRenderer();

}  // namespace offsweep
