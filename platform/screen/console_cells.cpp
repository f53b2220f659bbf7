/*
 * Translates the visible part of the screen model into the caller's flat cell array, one cell at a
 * time, keeping nothing between calls.
 */
#include "platform/screen/console_cells.h"

#include "platform/screen/terminal_colours.h"
#include "platform/screen/terminal_glyphs.h"
#include "platform/screen/terminal_view.h"

namespace offsweep {

namespace {

constexpr uint16_t GreyOnBlack = 0x07;
constexpr uint16_t BlackOnGrey = 0x70;
constexpr uint16_t BrightForeground = 0x08;

}  // namespace

uint16_t ConsoleAttribute(uint8_t attr, bool colour) {
  if (colour) return attr;
  const MonochromeStyle style = MonochromeForAttribute(attr);
  uint16_t look = style.Reverse ? BlackOnGrey : GreyOnBlack;
  // Bold is added to either base, so a reversed bold style gives 0x70 | 0x08 = 0x78.
  if (style.Bold) look |= BrightForeground;
  return look;
}

int ScreenAsConsoleCells(const ScreenModel& screen, const ConsoleLook& look, ConsoleCell* cells) {
  const int rows = ShownRows(look);
  const int columns = ShownColumns(look);
  const int firstRow = FirstShownRow(screen, look.Rows);
  // Runs on across rows without gaps, so the array is packed to the shown width: with 40 columns
  // shown, the second row starts at cells[40], not cells[80].
  int filled = 0;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const ScreenCell& cell = screen.Cells[firstRow + row][column];
      // Every CP437 form lies in the Basic Multilingual Plane: one UTF-16 unit each.
      cells[filled].Char = static_cast<char16_t>(Cp437ToUnicode(cell.Char));
      cells[filled].Attributes = ConsoleAttribute(cell.Attr, look.Colour);
      ++filled;
    }
  }
  return filled;
}

}  // namespace offsweep
