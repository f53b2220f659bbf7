// The full-screen renderer of the text-screen kit: screen memory drawn at the terminal's top
// left through curses, CP437 as Unicode, attributes as colours, repainted at a bounded pace.
#pragma once

#include "platform/screen.h"

namespace offsweep {

// True when standard output is a terminal and TERM names a usable one (set, not "dumb",
// known to terminfo, with cursor addressing). Leaves the terminal untouched.
bool TerminalUsable();

// The renderer. Curses starts at the first change of the model; Stop repaints once more,
// restores the terminal, and then prints the screen's text so that it stays readable in the
// shell. If curses cannot start, nothing is drawn and Stop still prints the text.
const ScreenRenderer* TerminalRenderer();

}  // namespace offsweep
