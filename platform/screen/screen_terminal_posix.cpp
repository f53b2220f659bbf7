// The full-screen renderer. Curses is started at the first change of the model, not when the
// renderer is chosen, so that choosing touches nothing and the run has already set its signal
// handling (curses installs its own SIGINT and SIGTERM handlers only where they are default).
// Each repaint draws all of screen memory into curses, which sends the terminal only what
// changed; repaints are paced, and skipped while the terminal takes no output.
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <term.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/screen/terminal_colours.h"
#include "platform/screen/terminal_glyphs.h"
#include "platform/screen/terminal_pacing.h"
#include "platform/screen/terminal_renderer.h"
#include "platform/screen/terminal_view.h"

namespace offsweep {

namespace {

bool LocaleIsUtf8() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

bool HasCapability(const char* name) {
  const char* value = tigetstr(name);
  return value != nullptr && value != reinterpret_cast<const char*>(-1) && value[0] != '\0';
}

// The colour pair that shows `attr`, made on first use; -1 when the terminal has no pair left.
short PairForAttribute(uint8_t attr) {
  short& pair = ScreenKit.Terminal.PairOf[attr];
  if (pair != 0) return pair;
  pair = -1;
  if (ScreenKit.Terminal.NextPair < COLOR_PAIRS && ScreenKit.Terminal.NextPair <= 256) {
    const ColourChoice choice = ColoursForAttribute(attr, ScreenKit.Terminal.ColourCount);
    const short number = static_cast<short>(ScreenKit.Terminal.NextPair);
    if (init_pair(number, static_cast<short>(choice.Colours.Foreground),
                  static_cast<short>(choice.Colours.Background)) == OK) {
      pair = number;
      ++ScreenKit.Terminal.NextPair;
    }
  }
  return pair;
}

cchar_t CellForTerminal(const ScreenCell& cell) {
  wchar_t text[2] = {ScreenKit.Terminal.Unicode ? static_cast<wchar_t>(Cp437ToUnicode(cell.Char))
                                                : static_cast<wchar_t>(AsciiStandIn(cell.Char)),
                     L'\0'};
  attr_t look = A_NORMAL;
  short pair = 0;
  if (ScreenKit.Terminal.Colour) pair = PairForAttribute(cell.Attr);
  if (pair > 0) {
    if (ColoursForAttribute(cell.Attr, ScreenKit.Terminal.ColourCount).BoldForBright) {
      look |= A_BOLD;
    }
  } else {
    pair = 0;
    const MonochromeStyle style = MonochromeForAttribute(cell.Attr);
    if (style.Reverse) look |= A_REVERSE;
    if (style.Bold) look |= A_BOLD;
  }
  cchar_t out{};
  setcchar(&out, text, look, pair, nullptr);
  return out;
}

void StopTerminal();

bool StartTerminal() {
  if (ScreenKit.Terminal.Started) return true;
  if (ScreenKit.Terminal.StartFailed || ScreenKit.Terminal.Stopped) return false;
  std::setlocale(LC_CTYPE, "");
  ScreenKit.Terminal.Unicode = LocaleIsUtf8();
  ScreenKit.Terminal.Session = newterm(nullptr, stdout, stdin);
  if (ScreenKit.Terminal.Session == nullptr) {
    ScreenKit.Terminal.StartFailed = true;
    return false;
  }
  set_term(ScreenKit.Terminal.Session);
  noecho();
  nonl();
  leaveok(stdscr, TRUE);
  typeahead(-1);  // keys typed during the run must not hold back repaints
  curs_set(0);
  ScreenKit.Terminal.AlternateScreen = HasCapability("smcup");
  ScreenKit.Terminal.Colour = has_colors() && !NoColourAsked();
  if (ScreenKit.Terminal.Colour && start_color() == OK) {
    ScreenKit.Terminal.ColourCount = COLORS;
  } else {
    ScreenKit.Terminal.Colour = false;
  }
  ScreenKit.Terminal.Started = true;
  // A run that ends without the kit's exit procedure must still get its terminal back.
  std::atexit(StopTerminal);
  return true;
}

void PaintNow() {
  // Curses follows a resize itself (its SIGWINCH handler); a terminal smaller than the
  // screen shows the part of it that FirstShownRow picks, from the left.
  const int shownRows = LINES < ScreenRows ? LINES : ScreenRows;
  const int shownColumns = COLS < ScreenColumns ? COLS : ScreenColumns;
  const int firstRow = FirstShownRow(ScreenKit.Model, LINES);
  cchar_t line[ScreenColumns];
  for (int row = 0; row < shownRows; ++row) {
    for (int column = 0; column < shownColumns; ++column) {
      line[column] = CellForTerminal(ScreenKit.Model.Cells[firstRow + row][column]);
    }
    mvwadd_wchnstr(stdscr, row, 0, line, shownColumns);
  }
  wnoutrefresh(stdscr);
  doupdate();
  NoteRepaint(ScreenKit.Terminal.Pacer, MonotonicNowNs());
}

// A terminal that takes no output now (flow stopped with Ctrl-S, or a full buffer) would
// make a repaint wait; the sweep goes on and the screen stays dirty for a later change.
bool TerminalTakesOutput() {
  pollfd out{STDOUT_FILENO, POLLOUT, 0};
  return poll(&out, 1, 0) == 1 && (out.revents & POLLOUT) != 0;
}

void ScreenChanged() {
  if (ScreenKit.Terminal.Stopped) return;
  if (!NoteScreenChange(ScreenKit.Terminal.Pacer, MonotonicNowNs())) return;
  if (ScreenKit.Terminal.Started && !TerminalTakesOutput()) return;
  if (StartTerminal()) PaintNow();
}

void OutputShown(std::string_view bytes) {
  // Text written after the terminal was given back still reaches the user, as plain text.
  if (ScreenKit.Terminal.Stopped) {
    PlainRenderer()->Output(bytes);
    return;
  }
  ScreenChanged();
}

void StopTerminal() {
  if (ScreenKit.Terminal.Stopped) return;
  ScreenKit.Terminal.Stopped = true;
  bool printText = true;
  if (ScreenKit.Terminal.Started) {
    PaintNow();
    endwin();
    delscreen(ScreenKit.Terminal.Session);
    ScreenKit.Terminal.Session = nullptr;
    ScreenKit.Terminal.Started = false;
    // Without an alternate screen the last picture simply stays on the terminal.
    printText = ScreenKit.Terminal.AlternateScreen;
  } else {
    std::setlocale(LC_CTYPE, "");
    ScreenKit.Terminal.Unicode = LocaleIsUtf8();
  }
  if (printText) {
    const std::string text = ScreenTextForShell(ScreenKit.Model, ScreenKit.Terminal.Unicode);
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  std::fflush(stdout);
}

const ScreenRenderer Renderer = {OutputShown, ScreenChanged, StopTerminal};

}  // namespace

bool TerminalUsable() {
  if (isatty(STDOUT_FILENO) == 0) return false;
  const char* name = std::getenv("TERM");
  if (name == nullptr || name[0] == '\0' || std::strcmp(name, "dumb") == 0) return false;
  int status = 0;
  if (setupterm(name, STDOUT_FILENO, &status) != OK) return false;
  const bool usable = HasCapability("cup") && tigetflag("hc") <= 0 && tigetflag("gn") <= 0;
  del_curterm(cur_term);
  return usable;
}

const ScreenRenderer* TerminalRenderer() { return &Renderer; }

}  // namespace offsweep
