// Which rows of the screen a short terminal shows: the lowest row that holds anything is its
// last, and a terminal of 25 rows or more shows the screen from the top.
#include "platform/screen/terminal_view.h"

#include <gtest/gtest.h>

using namespace offsweep;

namespace {

ScreenModel ScreenWithRows(std::initializer_list<int> rows, uint8_t attr = 0x07, uint8_t ch = 'x') {
  ScreenModel screen;
  for (int row : rows) {
    screen.Cells[row - 1][10].Char = ch;
    screen.Cells[row - 1][10].Attr = attr;
  }
  return screen;
}

TEST(TerminalViewTest, ShortTerminalsEndAtTheLowestRowThatHoldsSomething) {
  struct ViewCase {
    const char* Title;
    ScreenModel Screen;
    int TerminalRows;
    int FirstRow;
  };
  const ViewCase cases[] = {
      {"status rows, 20 rows", ScreenWithRows({23, 24, 25}), 20, 5},
      {"status rows, 10 rows", ScreenWithRows({25}), 10, 15},
      {"status rows, 24 rows", ScreenWithRows({25}), 24, 1},
      {"status rows, 25 rows", ScreenWithRows({25}), 25, 0},
      {"status rows, 40 rows", ScreenWithRows({25}), 40, 0},
      {"a message on row 2", ScreenWithRows({2}), 20, 0},
      {"the disclaimer, rows 2 to 6", ScreenWithRows({2, 6}), 5, 1},
      {"blank screen", ScreenModel{}, 10, 0},
      {"a blank cell on blue counts", ScreenWithRows({22}, 0x1E, ' '), 20, 2},
      {"a terminal of no rows", ScreenWithRows({25}), 0, 0},
  };
  for (const ViewCase& c : cases)
    EXPECT_EQ(FirstShownRow(c.Screen, c.TerminalRows), c.FirstRow) << c.Title;
}

}  // namespace
