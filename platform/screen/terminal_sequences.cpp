/*
 * Turns screen memory into escape text and keeps, in the caller's frame, a copy of what that text
 * shows. RepaintSequences picks the rows to send, AppendRow writes one of them, and
 * AttributeSequence supplies each change of colour inside it. Since the frame is updated as the
 * text is built, the caller has to write all of the returned text, or later repaints will skip
 * rows that the console never received.
 */
#include "platform/screen/terminal_sequences.h"

#include <algorithm>

#include "platform/screen/terminal_colours.h"
#include "platform/screen/terminal_glyphs.h"
#include "platform/screen/terminal_view.h"

namespace offsweep {

namespace {

constexpr char Escape = '\x1b';

// ANSI colour number `colour` (0-15, bright ones 8 above) as the SGR parameter for the
// foreground (base 30) or the background (base 40).
int SgrColour(int colour, int base) {
  // Bright colours sit 60 above the plain ones: colour 12 as foreground gives 30 + 60 + 4 = 94.
  return colour < 8 ? base + colour : base + 60 + (colour - 8);
}

bool SameLook(const ConsoleLook& a, const ConsoleLook& b) {
  return a.Rows == b.Rows && a.Columns == b.Columns && a.Colour == b.Colour;
}

// Compares the shown columns alone; a change further right goes unnoticed until a wider look
// forces a full redraw.
bool SameRow(const ScreenCell* a, const ScreenCell* b, int columns) {
  for (int column = 0; column < columns; ++column) {
    if (a[column].Char != b[column].Char || a[column].Attr != b[column].Attr) return false;
  }
  return true;
}

void AppendRow(std::string& out, const ScreenCell* cells, int consoleRow, int columns,
               bool colour) {
  out += Escape;
  out += '[' + std::to_string(consoleRow + 1) + ";1H";
  bool first = true;
  uint8_t current = 0;
  for (int column = 0; column < columns; ++column) {
    // The first cell sends its attribute even when it is 0, the starting value of `current`,
    // because the attribute left active on the console is not known here.
    if (first || cells[column].Attr != current) {
      current = cells[column].Attr;
      out += AttributeSequence(current, colour);
      first = false;
    }
    AppendUtf8(out, Cp437ToUnicode(cells[column].Char));
  }
}

}  // namespace

int ShownRows(const ConsoleLook& look) { return std::clamp(look.Rows, 0, ScreenRows); }
int ShownColumns(const ConsoleLook& look) { return std::clamp(look.Columns, 0, ScreenColumns); }

std::string ConsoleStartSequences() { return "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J"; }

std::string ConsoleStopSequences() { return "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l"; }

std::string AttributeSequence(uint8_t attr, bool colour) {
  std::string out = "\x1b[0";
  if (colour) {
    const CellColours colours = ColoursForAttribute(attr, 16).Colours;
    out += ';' + std::to_string(SgrColour(colours.Foreground, 30));
    out += ';' + std::to_string(SgrColour(colours.Background, 40));
  } else {
    const MonochromeStyle style = MonochromeForAttribute(attr);
    if (style.Bold) out += ";1";
    if (style.Reverse) out += ";7";
  }
  out += 'm';
  return out;
}

std::string RepaintSequences(const ScreenModel& screen, ConsoleFrame& frame,
                             const ConsoleLook& look) {
  std::string out;
  const int rows = ShownRows(look);
  const int columns = ShownColumns(look);
  // The last row read stays inside the screen: with 10 console rows and row 25 the lowest one
  // filled, firstRow is 15 and the loop reads rows 15 to 24.
  const int firstRow = FirstShownRow(screen, look.Rows);
  const bool whole = !frame.Drawn || !SameLook(frame.Look, look) || frame.FirstRow != firstRow;
  // Attributes are reset before the clear, as many terminals erase with the current background. A
  // first drawing needs no clear, since ConsoleStartSequences ends with one.
  if (frame.Drawn && !SameLook(frame.Look, look)) out += "\x1b[0m\x1b[2J";
  for (int row = 0; row < rows; ++row) {
    const ScreenCell* cells = screen.Cells[firstRow + row];
    if (!whole && SameRow(cells, frame.Cells[row], columns)) continue;
    AppendRow(out, cells, row, columns, look.Colour);
    std::copy(cells, cells + ScreenColumns, frame.Cells[row]);
  }
  frame.Drawn = true;
  frame.Look = look;
  frame.FirstRow = firstRow;
  return out;
}

}  // namespace offsweep
