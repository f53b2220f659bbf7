#include "platform/screen/terminal_view.h"

namespace offsweep {

namespace {

// A row holds something when a cell shows a character or a background colour.
bool RowHoldsSomething(const ScreenCell (&row)[ScreenColumns]) {
  for (const ScreenCell& cell : row) {
    if ((cell.Char != ' ' && cell.Char != 0) || (cell.Attr & 0x70) != 0) return true;
  }
  return false;
}

}  // namespace

int FirstShownRow(const ScreenModel& screen, int terminalRows) {
  if (terminalRows >= ScreenRows || terminalRows <= 0) return 0;
  int lowest = 0;  // rows counted from 1; 0 when every row is blank
  for (int row = ScreenRows; row >= 1; --row) {
    if (RowHoldsSomething(screen.Cells[row - 1])) {
      lowest = row;
      break;
    }
  }
  return lowest > terminalRows ? lowest - terminalRows : 0;
}

}  // namespace offsweep
