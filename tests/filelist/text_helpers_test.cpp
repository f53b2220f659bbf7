/*
 * Runs the text and bit helpers over tables of inputs and expected answers: padding, centring,
 * comparing and testing a mask. The padding and centring tables share one row type, since both
 * take a text, a fill character and a width.
 */
#include "filelist/text_helpers.h"

#include <gtest/gtest.h>

#include <string>

using namespace offsweep;

namespace {

// Width is the least length of the result, not a limit: where Text is already that long or longer,
// Expected is Text unchanged.
struct PadCase {
  std::string Text;
  char Fill;
  int Width;
  std::string Expected;
};

TEST(TextHelpersTest, PadWithFillsToWidthAndNeverCuts) {
  const PadCase cases[] = {
      {"abc", '.', 6, "abc..."}, {"abc", '.', 3, "abc"}, {"abcdef", '.', 3, "abcdef"},
      {"", '*', 4, "****"},      {"x", '.', 0, "x"},     {"", ' ', 0, ""},
  };
  for (const PadCase& c : cases) {
    EXPECT_EQ(PadWith(c.Text, c.Fill, c.Width), c.Expected) << c.Text << " to " << c.Width;
  }
  EXPECT_EQ(PadRight("ab", 5), "ab   ");
  EXPECT_EQ(PadRight(std::string(40, 'n'), 32), std::string(40, 'n'));
}

TEST(TextHelpersTest, CentreTextPutsTheOddFillOnTheRight) {
  // "ab" in 7 leaves 5 to fill: 5 / 2 = 2 go on the left and the other 3 on the right. With 79
  // characters in 80, the single fill goes on the right.
  const PadCase cases[] = {
      {"ab", '-', 7, "--ab---"},
      {"abc", '-', 7, "--abc--"},
      {"", '-', 3, "---"},
      {std::string(79, 'x'), '-', 80, std::string(79, 'x') + "-"},
      {std::string(80, 'x'), '-', 80, std::string(80, 'x')},
      {std::string(81, 'x'), '-', 80, std::string(81, 'x')},
      {"abc", '-', 0, "abc"},
  };
  for (const PadCase& c : cases) {
    EXPECT_EQ(CentreText(c.Text, c.Fill, c.Width), c.Expected)
        << c.Text.size() << " in " << c.Width;
  }
}

// The answer is 0 for before, 1 for equal and 2 for after, unlike the negative, zero and positive
// of strcmp, so a caller must not test it for zero to find equality. A text that is the beginning
// of another comes before it.
TEST(TextHelpersTest, CompareTextOrdersUnsignedBytesThenLength) {
  struct CompareCase {
    std::string A, B;
    int Expected;
  };
  const CompareCase cases[] = {
      {"abc", "abd", 0},     {"abd", "abc", 2},
      {"abc", "ab", 2},      {"ab", "abc", 0},
      {"", "", 1},           {"same", "same", 1},
      {"", "a", 0},          {"FILE.ZIP", "file.zip", 0},  // no case folding
      {"\x80", "\x7F", 2},                                 // bytes compare unsigned
      {"a\xFE", "a\x01", 2},
  };
  for (const CompareCase& c : cases) {
    EXPECT_EQ(CompareText(c.A, c.B), c.Expected) << "'" << c.A << "' vs '" << c.B << "'";
  }
}

TEST(TextHelpersTest, HasAllBitsNeedsEveryBitOfTheMask) {
  struct BitsCase {
    uint16_t Value, Mask;
    bool Expected;
  };
  // One shared bit is not enough: 0x0040 against mask 0x41 lacks bit 0 and fails. An empty mask
  // asks for nothing, so it holds for 0x1234.
  const BitsCase cases[] = {
      {0x0040, 0x40, true},  {0x00C0, 0x40, true},  {0xFFFF, 0x40, true},
      {0x0000, 0x40, false}, {0x0020, 0x40, false}, {0xFFBF, 0x40, false},
      {0x0041, 0x41, true},  {0x0040, 0x41, false}, {0x1234, 0x0000, true},
  };
  for (const BitsCase& c : cases) {
    EXPECT_EQ(HasAllBits(c.Value, c.Mask), c.Expected) << std::hex << c.Value << " & " << c.Mask;
  }
}

}  // namespace
