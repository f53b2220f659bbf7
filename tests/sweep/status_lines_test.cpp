/*
 * Checks the area line as a plain string, then the three status rows as they land in the screen
 * model. The screen tests make a TestEnvironment first, call WriteAreaLines and
 * WriteProcessingLine, and read the cells back through RowText and RowHasAttr. Rows that a call
 * does not write are expected to stay blank.
 */
#include "sweep/status_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "screen_rows.h"
#include "testkit/test_environment.h"

using namespace offsweep;

namespace {

using sweep_test::Blank;
using sweep_test::Fill;
using sweep_test::RowHasAttr;
using sweep_test::RowText;

TEST(StatusLinesTest, AreaLineLayout) {
  struct AreaCase {
    uint16_t Area;
    std::string Name;
    std::string Expected;
  };
  const std::string forty(40, 'n');
  // The number is right-aligned in three places and widens past that. The name is padded to 32 but
  // not cut there; only the whole line stops at 80, so 8 characters of prefix leave 72 of the 255.
  const AreaCase cases[] = {
      {7, "Games", " [  7]  Games" + std::string(27, ' ')},
      {42, "", " [ 42]  " + std::string(32, ' ')},
      {1234, "Utils", " [1234]  Utils" + std::string(27, ' ')},
      {65535, "U", " [65535]  U" + std::string(31, ' ')},
      {3, forty, " [  3]  " + forty},
      {3, std::string(255, 'z'), (" [  3]  " + std::string(255, 'z')).substr(0, 80)},
  };
  for (const AreaCase& c : cases) {
    EXPECT_EQ(BuildAreaLine(c.Area, c.Name), c.Expected) << c.Area << " " << c.Name.size();
  }
}

TEST(StatusLinesTest, WorkedLayoutOfTheThreeRows) {
  testkit::TestEnvironment env;
  WriteAreaLines(7, "Games");
  WriteProcessingLine("ABCD.ZIP");

  // The text takes 23 of the 80 cells; the other 57 split into 28 and 29, the odd one on the
  // right.
  EXPECT_EQ(RowText(23), Fill(28) + " Processing:  ABCD.ZIP " + Fill(29));
  EXPECT_EQ(RowText(24), Fill(30) + " Currently on area " + Fill(31));
  EXPECT_EQ(RowText(25), Fill(20) + " [  7]  Games" + std::string(27, ' ') + Fill(20));
  for (int row : {23, 24, 25}) EXPECT_TRUE(RowHasAttr(row, 0x1E)) << "row " << row;
  EXPECT_EQ(RowText(22), Blank());
}

TEST(StatusLinesTest, LongTextsStayOnTheirRow) {
  testkit::TestEnvironment env;
  // The longest name a record can hold gives a row 23 of exactly 80 characters.
  const std::string name(65, 'N');
  WriteProcessingLine(name);
  EXPECT_EQ(RowText(23), " Processing:  " + name + " ");
  EXPECT_EQ(RowText(24), Blank());

  WriteAreaLines(2, std::string(40, 'a'));
  // 8 + 40 characters leave 32 cells, 16 a side; the 200-character name below leaves none.
  EXPECT_EQ(RowText(25), Fill(16) + " [  2]  " + std::string(40, 'a') + Fill(16));
  WriteAreaLines(2, std::string(200, 'b'));
  EXPECT_EQ(RowText(25), (" [  2]  " + std::string(200, 'b')).substr(0, 80));
  // The cursor is at the top left even after row 25 was filled to its last column.
  EXPECT_EQ(ScreenKit.Model.CursorRow, 1);
  EXPECT_EQ(ScreenKit.Model.CursorColumn, 1);
}

}  // namespace
