#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/screen/screen.h"

using namespace offsweep;

namespace {

int Changes = 0;
void CountChange() { ++Changes; }
void Ignore(std::string_view) {}
void Nothing() {}
const ScreenRenderer Counting = {Ignore, CountChange, Nothing};

// The text of one row, columns first..last (1-based).
std::string RowText(int row, int first = 1, int last = ScreenColumns) {
  std::string text;
  for (int column = first; column <= last; ++column) {
    text += static_cast<char>(ScreenKit.Model.Cells[row - 1][column - 1].Char);
  }
  return text;
}

// Every cell outside the window still holds the marker the fixture put there.
bool OutsideWindowUntouched(uint8_t marker) {
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      const bool inside = row >= ScreenKit.Model.WindowTop && row <= ScreenKit.Model.WindowBottom &&
                          column >= ScreenKit.Model.WindowLeft &&
                          column <= ScreenKit.Model.WindowRight;
      const ScreenCell& cell = ScreenKit.Model.Cells[row - 1][column - 1];
      if (!inside && (cell.Char != marker || cell.Attr != 0x70)) return false;
    }
  }
  return true;
}

class ScreenModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScreenModel();
    SetScreenRenderer(&Counting);
    Changes = 0;
  }
  void TearDown() override { SetScreenRenderer(SilentRenderer()); }

  // The whole screen filled with '.' on 0x70, then a 10 x 3 window at columns 11-20, rows 5-7.
  void SmallWindow() {
    for (auto& row : ScreenKit.Model.Cells) {
      for (auto& cell : row) cell = ScreenCell{'.', 0x70};
    }
    SetWindow(11, 5, 20, 7);
    ScreenKit.Model.TextAttr = 0x1E;
    ClearWindow();
  }
};

TEST_F(ScreenModelTest, TextWrapsAtTheWindowsRightEdgeAndScrollsInsideIt) {
  SmallWindow();
  ScreenOutput("ABCDEFGHIJKL");
  EXPECT_EQ(RowText(5, 11, 20), "ABCDEFGHIJ");
  EXPECT_EQ(RowText(6, 11, 20), "KL        ");
  EXPECT_EQ(ScreenKit.Model.CursorColumn, 13);
  EXPECT_EQ(ScreenKit.Model.CursorRow, 6);

  ScreenOutput("\r\nrow3\r\nrow4");  // the fourth line scrolls the window up by one
  EXPECT_EQ(RowText(5, 11, 20), "KL        ");
  EXPECT_EQ(RowText(6, 11, 20), "row3      ");
  EXPECT_EQ(RowText(7, 11, 20), "row4      ");
  EXPECT_EQ(ScreenKit.Model.CursorRow, 7);
  EXPECT_EQ(ScreenKit.Model.CursorColumn, 15);
  EXPECT_EQ(ScreenKit.Model.Cells[6][19].Attr, 0x1E);  // the new bottom line is blank in TextAttr
  EXPECT_TRUE(OutsideWindowUntouched('.'));

  // Filling the bottom-right cell moves the cursor on at once, scrolling the window.
  ScreenOutput("567890");
  EXPECT_EQ(RowText(6, 11, 20), "row4567890");
  EXPECT_EQ(RowText(7, 11, 20), "          ");
  EXPECT_EQ(ScreenKit.Model.CursorColumn, 11);
  EXPECT_EQ(ScreenKit.Model.CursorRow, 7);
  EXPECT_TRUE(OutsideWindowUntouched('.'));
}

TEST_F(ScreenModelTest, ControlBytesMoveTheCursorWithoutWriting) {
  SmallWindow();
  ScreenOutput("ab\rX");  // CR goes back to the window's left column
  EXPECT_EQ(RowText(5, 11, 13), "Xb ");
  ScreenOutput("\n");  // LF goes down without going back
  EXPECT_EQ(ScreenKit.Model.CursorColumn, 12);
  EXPECT_EQ(ScreenKit.Model.CursorRow, 6);
  ScreenOutput("\b\b\b\ay");  // BS stops at the left edge; BEL shows nothing
  EXPECT_EQ(RowText(6, 11, 13), "y  ");
  ScreenOutput(std::string("\xFE\x00", 2));  // every other byte is a character
  EXPECT_EQ(ScreenKit.Model.Cells[5][11].Char, 0xFE);
  EXPECT_EQ(ScreenKit.Model.Cells[5][12].Char, 0x00);
  EXPECT_TRUE(OutsideWindowUntouched('.'));
}

TEST_F(ScreenModelTest, ClearWindowBlanksOnlyTheWindowInTextAttr) {
  SmallWindow();
  ScreenOutput("some text");
  ScreenKit.Model.TextAttr = 0x4F;
  const int before = Changes;
  ClearWindow();
  EXPECT_EQ(Changes, before + 1);
  for (int row = 5; row <= 7; ++row) {
    for (int column = 11; column <= 20; ++column) {
      EXPECT_EQ(ScreenKit.Model.Cells[row - 1][column - 1].Char, ' ');
      EXPECT_EQ(ScreenKit.Model.Cells[row - 1][column - 1].Attr, 0x4F);
    }
  }
  EXPECT_EQ(ScreenKit.Model.CursorColumn, 11);
  EXPECT_EQ(ScreenKit.Model.CursorRow, 5);
  EXPECT_TRUE(OutsideWindowUntouched('.'));
}

TEST_F(ScreenModelTest, SetWindowIgnoresInvalidCoordinates) {
  SetWindow(1, 2, 80, 25);
  ScreenOutput("x");
  const int invalid[][4] = {{0, 2, 80, 25}, {1, 0, 80, 25}, {1, 2, 81, 25},
                            {1, 2, 80, 26}, {5, 2, 4, 25},  {1, 9, 80, 8}};
  for (const auto& w : invalid) {
    SetWindow(w[0], w[1], w[2], w[3]);
    EXPECT_EQ(ScreenKit.Model.WindowLeft, 1);
    EXPECT_EQ(ScreenKit.Model.WindowTop, 2);
    EXPECT_EQ(ScreenKit.Model.WindowRight, 80);
    EXPECT_EQ(ScreenKit.Model.WindowBottom, 25);
    EXPECT_EQ(ScreenKit.Model.CursorColumn, 2);
    EXPECT_EQ(ScreenKit.Model.CursorRow, 2);
  }
  SetWindow(80, 25, 80, 25);  // a single cell is a valid window
  EXPECT_EQ(ScreenKit.Model.CursorColumn, 80);
  EXPECT_EQ(ScreenKit.Model.CursorRow, 25);
}

TEST_F(ScreenModelTest, WindowFieldsSetOutOfRangeCannotSendOutputOutsideTheScreen) {
  ScreenKit.Model.WindowLeft = -5;
  ScreenKit.Model.WindowRight = 500;
  ScreenKit.Model.CursorColumn = 1000;
  ScreenKit.Model.CursorRow = -3;
  ScreenOutput(std::string(3000, 'z'));
  ClearWindow();
  EXPECT_EQ(ScreenKit.Model.CursorColumn, 1);
  EXPECT_EQ(ScreenKit.Model.CursorRow, 1);
}

TEST_F(ScreenModelTest, DirectWriteRunsOnAcrossRowsAndStopsAtTheLastCell) {
  ScreenKit.Model.CursorColumn = 7;
  ScreenKit.Model.CursorRow = 3;
  WriteDirect("ABCD", 24, 79, 0x1E);
  EXPECT_EQ(RowText(24, 79, 80), "AB");
  EXPECT_EQ(RowText(25, 1, 3), "CD ");
  EXPECT_EQ(ScreenKit.Model.Cells[24][0].Attr, 0x1E);
  EXPECT_EQ(ScreenKit.Model.Cells[24][2].Attr, 0x07);

  WriteDirect(std::string(80, '\xFE'), 25, 75, 0x1E);  // only 6 cells remain
  EXPECT_EQ(RowText(25, 75, 80), std::string(6, '\xFE'));
  EXPECT_EQ(RowText(25, 70, 74), "     ");
  // What lies after screen memory is still intact.
  EXPECT_EQ(ScreenKit.Model.WindowLeft, 1);
  EXPECT_EQ(ScreenKit.Model.WindowTop, 1);
  EXPECT_EQ(ScreenKit.Model.CursorColumn, 7);  // the cursor stays where it was
  EXPECT_EQ(ScreenKit.Model.CursorRow, 3);
}

TEST_F(ScreenModelTest, DirectWriteOutsideTheScreenWritesNothing) {
  const ScreenModel before = ScreenKit.Model;
  const int places[][2] = {{0, 1}, {26, 1}, {1, 0}, {1, 81}, {-1, -1}};
  for (const auto& place : places) WriteDirect("text", place[0], place[1], 0x1E);
  WriteDirect("", 1, 1, 0x1E);
  EXPECT_EQ(std::memcmp(&before.Cells, &ScreenKit.Model.Cells, sizeof ScreenKit.Model.Cells), 0);
  EXPECT_EQ(Changes, 0);
  WriteDirect("x", 1, 1, 0x1E);
  EXPECT_EQ(Changes, 1);
}

TEST_F(ScreenModelTest, EveryChangeIsAnnouncedToTheRenderer) {
  ScreenOutput("abc");
  SetWindow(1, 2, 80, 25);
  ClearWindow();
  WriteDirect("x", 23, 1, 0x1E);
  EXPECT_EQ(Changes, 4);
  SetScreenRenderer(nullptr);  // no renderer: the model works on alone
  ScreenOutput("d");
  EXPECT_EQ(ScreenKit.Model.Cells[1][0].Char, 'd');
}

}  // namespace
