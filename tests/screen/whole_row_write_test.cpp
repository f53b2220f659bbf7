#include <gtest/gtest.h>

#include <string>

#include "platform/screen/screen.h"

using namespace offsweep;

namespace {

int Changes = 0;
void CountChange() { ++Changes; }
void Ignore(std::string_view) {}
void Nothing() {}
const ScreenRenderer Counting = {Ignore, CountChange, Nothing};

class WholeRowWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScreenModel();
    for (auto& row : ScreenKit.Model.Cells) {
      for (auto& cell : row) cell = ScreenCell{'.', 0x70};
    }
    SetScreenRenderer(&Counting);
    Changes = 0;
  }
  void TearDown() override { SetScreenRenderer(SilentRenderer()); }
};

// A text of exactly one row's width written from column 1 fills that row, every byte value
// kept as it is, and leaves the rows around it, the cursor and the window alone.
TEST_F(WholeRowWriteTest, FillsExactlyItsRowWithEveryByteAndAttribute) {
  std::string text;
  for (int i = 0; i < ScreenColumns; ++i) text += static_cast<char>(0xB0 + i * 3);
  const int rows[] = {1, 13, ScreenRows};
  for (int row : rows) {
    SetUp();
    ScreenKit.Model.CursorColumn = 9;
    ScreenKit.Model.CursorRow = 4;
    WriteDirect(text, row, 1, 0x1E);
    EXPECT_EQ(Changes, 1) << "row " << row;
    for (int r = 1; r <= ScreenRows; ++r) {
      for (int c = 1; c <= ScreenColumns; ++c) {
        const ScreenCell& cell = ScreenKit.Model.Cells[r - 1][c - 1];
        if (r == row) {
          ASSERT_EQ(cell.Char, static_cast<uint8_t>(text[static_cast<size_t>(c - 1)]))
              << "row " << row << " column " << c;
          ASSERT_EQ(cell.Attr, 0x1E) << "row " << row << " column " << c;
        } else {
          ASSERT_EQ(cell.Char, '.') << "row " << r << " column " << c << " written by row " << row;
          ASSERT_EQ(cell.Attr, 0x70) << "row " << r << " column " << c << " written by row " << row;
        }
      }
    }
    EXPECT_EQ(ScreenKit.Model.CursorColumn, 9);
    EXPECT_EQ(ScreenKit.Model.CursorRow, 4);
  }
}

// One cell more or less than a row, or a start after column 1, takes the clipped write: a
// text that runs on continues on the next row, and nothing passes the last cell.
TEST_F(WholeRowWriteTest, NeighbouringLengthsAndColumnsRunOnOrStopAsBefore) {
  struct Case {
    size_t Length;
    int Row, Column;
    int LastRow, LastColumn;  // the cell the write ends in
  };
  const Case cases[] = {
      {79, 10, 1, 10, 79},
      {81, 10, 1, 11, 1},
      {80, 10, 2, 11, 1},
      {80, 25, 2, 25, 80},
  };
  for (const Case& c : cases) {
    SetUp();
    WriteDirect(std::string(c.Length, 'X'), c.Row, c.Column, 0x4F);
    int written = 0;
    for (int r = 1; r <= ScreenRows; ++r) {
      for (int col = 1; col <= ScreenColumns; ++col) {
        const bool inside = (r > c.Row || (r == c.Row && col >= c.Column)) &&
                            (r < c.LastRow || (r == c.LastRow && col <= c.LastColumn));
        const ScreenCell& cell = ScreenKit.Model.Cells[r - 1][col - 1];
        ASSERT_EQ(cell.Char, inside ? 'X' : '.') << c.Length << " at " << c.Row << ":" << c.Column;
        ASSERT_EQ(cell.Attr, inside ? 0x4F : 0x70)
            << c.Length << " at " << c.Row << ":" << c.Column;
        written += inside ? 1 : 0;
      }
    }
    EXPECT_EQ(static_cast<size_t>(written), c.Row == 25 && c.Column == 2 ? 79u : c.Length);
    EXPECT_EQ(Changes, 1);
  }
}

}  // namespace
