/*
 * Checks number padding from a table of values and widths, then that written text reaches both the
 * screen model and the installed renderer, which gathers the bytes in a global string.
 */
#include "platform/screen/text_output.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/screen/screen.h"

using namespace offsweep;

namespace {

TEST(DecimalRightTest, RightAlignsAndNeverCuts) {
  struct Case {
    int32_t Value;
    int Width;
    const char* Expected;
  };
  // The sign counts towards the width, so -5 in 4 gets two spaces; a width of zero or less adds
  // none.
  const Case cases[] = {
      {7, 3, "  7"},
      {42, 3, " 42"},
      {123, 3, "123"},
      {1234, 3, "1234"},
      {0, 0, "0"},
      {-5, 4, "  -5"},
      {-123, 2, "-123"},
      {10000, 0, "10000"},
      {5, -3, "5"},
      {2147483647, 1, "2147483647"},
      {-2147483647 - 1, 11, "-2147483648"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecimalRight(c.Value, c.Width), c.Expected) << c.Value << ":" << c.Width;
  }
  // Width 300 is held to 255: 254 spaces, then the digit.
  std::string widest(255, ' ');  // a text holds 255 characters
  widest.back() = '9';
  EXPECT_EQ(DecimalRight(9, 300), widest);
}

std::string Captured;
void CaptureOutput(std::string_view bytes) { Captured += bytes; }
void NoChange() {}
const ScreenRenderer Capturing = {CaptureOutput, NoChange, NoChange};

TEST(TextOutputTest, ReachesTheScreenModelAndTheRenderer) {
  ResetScreenModel();
  SetScreenRenderer(&Capturing);
  Captured.clear();
  WriteText("ab");
  WriteLine("c");
  WriteLine();
  WriteText("d");
  SetScreenRenderer(SilentRenderer());

  EXPECT_EQ(Captured, "abc\r\n\r\nd");
  EXPECT_EQ(ScreenKit.Model.Cells[0][0].Char, 'a');
  EXPECT_EQ(ScreenKit.Model.Cells[0][2].Char, 'c');
  // Cells count from 0, the cursor from 1: the empty line takes row 2, so 'd' lands on row 3.
  EXPECT_EQ(ScreenKit.Model.Cells[2][0].Char, 'd');
  EXPECT_EQ(ScreenKit.Model.CursorRow, 3);
  EXPECT_EQ(ScreenKit.Model.CursorColumn, 2);
}

}  // namespace
