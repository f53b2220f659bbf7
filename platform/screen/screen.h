// The text-screen kit. Its model is screen memory: 80 x 25 cells of a CP437 character and an
// attribute, a text window and a cursor, with DOS text-output behaviour (CR, LF, backspace,
// bell, wrap at the window's right edge, scroll inside the window). A renderer shows the model:
// plain (the text output goes to standard output as text with '\n' line ends, screen-only
// actions show nothing) or terminal (full screen, repainted from the model).
//
// The model is what the program writes to; a renderer only shows it (the terminal renderer at a
// bounded rate and at the end, so that the speed of a sweep does not depend on the terminal), and a
// test reads the screen from the model whatever the renderer. The program's text output
// (text_output.h) writes into the window at the cursor; the direct write puts status rows anywhere
// on the screen. The kit sits on the run time (its exit procedure stops the renderer and restores
// the terminal when the program halts) and on the host (the stop signals, the terminal or console).
#pragma once

#include <csignal>
#include <cstdint>
#include <string_view>

#include "platform/host/host_signals.h"
#include "platform/runtime/runtime.h"
#include "platform/screen/console_state.h"
#include "platform/screen/screen_cell.h"
#include "platform/screen/terminal_state.h"

namespace offsweep {

struct ScreenModel {
  ScreenCell Cells[ScreenRows][ScreenColumns];  // [row - 1][column - 1]
  int WindowLeft = 1, WindowTop = 1, WindowRight = ScreenColumns, WindowBottom = ScreenRows;
  int CursorColumn = 1, CursorRow = 1;  // absolute, 1-based
  uint8_t TextAttr = 0x07;
  bool CheckBreak = true;
};

// The kit's start-up at program start: chooses the renderer, binds the run time's text output
// to the screen, chains its exit procedure (which restores Ctrl-Break handling and the
// terminal).
void StartScreenKit();

// Ctrl-Break checking: off ignores the keyboard's interrupt (SIGINT, the console's Ctrl-C)
// for the run.
void SetCheckBreak(bool on);

// Clears the current window with the current attribute; the cursor goes to its top left.
void ClearWindow();
// Sets the text window (1-based, inclusive); the cursor goes to its top left. Invalid
// coordinates are ignored.
void SetWindow(int left, int top, int right, int bottom);
// Puts `text` with `attr` into screen memory from row/column onward (1-based), independent of
// the window, without moving the cursor; never writes past the last cell of the screen.
void WriteDirect(std::string_view text, int row, int column, uint8_t attr);
// Text output into the window at the cursor (what WriteText and WriteLine reach).
void ScreenOutput(std::string_view bytes);

// Puts the model back to its start value (blank screen, whole-screen window), for tests.
void ResetScreenModel();

// ---- Renderers ---------------------------------------------------------------------------
struct ScreenRenderer {
  void (*Output)(std::string_view bytes);  // text output as it is written
  void (*Changed)();                       // the model changed (direct write, clear, scroll)
  void (*Stop)();                          // at exit: final repaint and restore the terminal
};

// The renderer in use (plain by default; none in tests that only look at the model).
void SetScreenRenderer(const ScreenRenderer* renderer);
const ScreenRenderer* CurrentScreenRenderer();  // nullptr when none is set
const ScreenRenderer* PlainRenderer();          // standard output as text
const ScreenRenderer* SilentRenderer();         // shows nothing (tests of the model)

// Flushes what the plain renderer has written to standard output. Returns 0 when every write
// so far went through, else the errno of the first one that failed.
int FlushPlainOutput();

// Chooses the renderer at start-up: the terminal one when standard output is a terminal and
// TERM names a usable one (on Windows: a console), else the plain one; from then on the
// host's stop requests are noted for StopRequested.
const ScreenRenderer* ChooseScreenRenderer();

// True once SIGTERM or SIGHUP (on Windows the console's Ctrl-Break or close) has asked the run
// to stop; the sweep checks it after each entry.
bool StopRequested();
// The signal that asked for the stop (TerminateSignal or HangUpSignal, the first that came),
// 0 if none.
int StopSignal();
// Notes a stop request from the host (the handler that ChooseScreenRenderer installs).
void NoteStopRequest(int signal);

// ---- The kit's state ---------------------------------------------------------------------
extern const ScreenRenderer PlainScreenRenderer;

// One plain record with one instance: the model, the renderer in use and what the plain
// renderer, the Ctrl-Break check, the kit's exit procedure and the stop request keep. The code
// names the model through the reference ScreenKit.Model.
struct ScreenState {
  ScreenModel Model;
  const ScreenRenderer* Renderer = &PlainScreenRenderer;
  // A CR at the end of one piece of plain output may be the first half of a line end whose
  // LF comes with the next piece.
  bool CarriageReturnHeld = false;
  // The last character shown was not a line end: the plain output ends it at stop, so that a
  // log holds one message a line.
  bool PlainLineOpen = false;
  // The errno of the first write to standard output that failed, 0 while none has.
  int PlainWriteErrno = 0;
  // The interrupt's handling from before the check was switched off; valid while BreakIgnored.
  KeptInterruptHandling KeptInterrupt;
  bool BreakIgnored = false;
  ExitProcedure KeptExitProc = nullptr;
  bool KitChained = false;
  // The signal that asked for the stop (the first one), 0 while none has; written by the
  // stop request's handler.
  volatile std::sig_atomic_t StopSignalNumber = 0;
  // What the full-screen renderer keeps (terminal_state.h), and on Windows the console
  // renderer (console_state.h).
  TerminalState Terminal;
  ConsoleState Console;
};
extern ScreenState ScreenKit;

// Puts the whole kit back to its start (the interrupt's handling first, if the kit changed it),
// for tests.
void ResetScreenKit();

}  // namespace offsweep
