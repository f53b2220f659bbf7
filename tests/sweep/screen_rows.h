// Reading the screen model's rows in the sweep's tests.
#pragma once

#include <cstdint>
#include <string>

#include "platform/screen/screen.h"

namespace sweep_test {

// Rows count from 1 and the model's Cells from 0, so row 25 reads Cells[24]; row 0 would index
// before the first.
inline std::string RowText(int row) {
  std::string text;
  for (const offsweep::ScreenCell& cell : offsweep::ScreenKit.Model.Cells[row - 1])
    text += static_cast<char>(cell.Char);
  return text;
}

// One cell of another attribute anywhere in the row, blanks included, makes this false.
inline bool RowHasAttr(int row, uint8_t attr) {
  for (const offsweep::ScreenCell& cell : offsweep::ScreenKit.Model.Cells[row - 1]) {
    if (cell.Attr != attr) return false;
  }
  return true;
}

// Single bytes 0xFE, matching RowText's one char per cell.
inline std::string Fill(size_t n) { return std::string(n, '\xFE'); }

inline std::string Blank() { return std::string(offsweep::ScreenColumns, ' '); }

}  // namespace sweep_test
