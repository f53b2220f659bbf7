// Screen memory as the cell array of a console that takes no control sequences (the Windows
// console before it learnt them): each cell a UTF-16 character and an attribute word. The
// console's attribute bits are the PC's (blue 1, green 2, red 4, bright 8, the same four bits
// above them for the background), so in colour the attribute byte passes unchanged. Pure: the
// caller hands the cells to the console.
#pragma once

#include <cstdint>

#include "platform/screen/screen.h"
#include "platform/screen/terminal_sequences.h"

namespace offsweep {

struct ConsoleCell {
  char16_t Char = u' ';
  uint16_t Attributes = 0x07;
};

// The console's attribute for `attr`: the byte itself in colour; without colour grey on
// black, black on grey for a non-black background (reverse video), the bright bit for a bright
// foreground (bold).
uint16_t ConsoleAttribute(uint8_t attr, bool colour);

// Fills `cells`, look.Rows x look.Columns of them row by row (at most the screen's size), with
// the part of the screen the console shows: the rows FirstShownRow picks, from the left.
// Returns the number of cells filled.
int ScreenAsConsoleCells(const ScreenModel& screen, const ConsoleLook& look, ConsoleCell* cells);

}  // namespace offsweep
