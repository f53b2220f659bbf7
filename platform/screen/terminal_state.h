// What the full-screen renderer keeps between repaints: the curses session, what the terminal
// can show, the colour pairs made so far and the repaint pace. A field of the screen kit's
// record (ScreenKit.Terminal); only the renderer (screen_terminal.cpp) uses it.
#pragma once

#include "platform/screen/terminal_pacing.h"

struct screen;  // the curses session (SCREEN), opaque outside the renderer

namespace offsweep {

struct TerminalState {
  screen* Session = nullptr;
  bool Started = false;
  bool StartFailed = false;
  bool Stopped = false;
  bool Unicode = false;  // the locale can show CP437's Unicode forms
  bool Colour = false;   // colours in use (the terminal has them, NO_COLOR not set)
  int ColourCount = 0;
  bool AlternateScreen = false;  // the terminal restores its old contents at the end
  short PairOf[256] = {};        // attribute -> colour pair; 0 = not made yet, -1 = none left
  int NextPair = 1;
  RepaintPacer Pacer;
};

}  // namespace offsweep
