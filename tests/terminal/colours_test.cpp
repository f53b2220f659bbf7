// Screen attributes as terminal colours, and without colours.
#include <gtest/gtest.h>

#include "platform/screen/terminal_colours.h"

using namespace offsweep;

namespace {

struct ColourCase {
  uint8_t Attr;
  int Foreground16, Background16;  // on a 16-colour terminal
  int Foreground8, Background8;    // on an 8-colour terminal
  bool Bold8;
};

// Terminal colour numbers: 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan,
// 7 white; bright ones 8 above.
const ColourCase ColourCases[] = {
    {0x1E, 11, 4, 3, 4, true},   // the status lines: bright yellow on blue
    {0x07, 7, 0, 7, 0, false},   // grey on black
    {0x70, 0, 7, 0, 7, false},   // black on grey
    {0x4F, 15, 1, 7, 1, true},   // bright white on red
    {0x09, 12, 0, 4, 0, true},   // bright blue on black
    {0x21, 4, 2, 4, 2, false},   // blue on green
    {0x36, 3, 6, 3, 6, false},   // brown on cyan
    {0x5C, 9, 5, 1, 5, true},    // bright red on magenta
    {0x9E, 11, 12, 3, 4, true},  // bright background folds onto its base with 8 colours
    {0x00, 0, 0, 0, 0, false},
};

TEST(AttributeColours, PcColoursMapToTerminalColours) {
  for (const ColourCase& c : ColourCases) {
    const ColourChoice rich = ColoursForAttribute(c.Attr, 256);
    EXPECT_EQ(rich.Colours.Foreground, c.Foreground16) << "attr " << std::hex << int(c.Attr);
    EXPECT_EQ(rich.Colours.Background, c.Background16) << "attr " << std::hex << int(c.Attr);
    EXPECT_FALSE(rich.BoldForBright);
    const ColourChoice poor = ColoursForAttribute(c.Attr, 8);
    EXPECT_EQ(poor.Colours.Foreground, c.Foreground8) << "attr " << std::hex << int(c.Attr);
    EXPECT_EQ(poor.Colours.Background, c.Background8) << "attr " << std::hex << int(c.Attr);
    EXPECT_EQ(poor.BoldForBright, c.Bold8) << "attr " << std::hex << int(c.Attr);
  }
}

TEST(AttributeColours, EveryAttributeStaysInsideTheTerminalsColours) {
  for (int count : {8, 16}) {
    for (int attr = 0; attr < 256; ++attr) {
      const ColourChoice choice = ColoursForAttribute(static_cast<uint8_t>(attr), count);
      EXPECT_GE(choice.Colours.Foreground, 0);
      EXPECT_LT(choice.Colours.Foreground, count) << attr;
      EXPECT_GE(choice.Colours.Background, 0);
      EXPECT_LT(choice.Colours.Background, count) << attr;
    }
  }
}

TEST(AttributeColours, WithoutColoursBackgroundIsReverseAndBrightIsBold) {
  struct Case {
    uint8_t Attr;
    bool Reverse, Bold;
  };
  const Case cases[] = {
      {0x07, false, false}, {0x1E, true, true},  {0x70, true, false},
      {0x0F, false, true},  {0x80, true, false}, {0x00, false, false},
  };
  for (const Case& c : cases) {
    const MonochromeStyle style = MonochromeForAttribute(c.Attr);
    EXPECT_EQ(style.Reverse, c.Reverse) << "attr " << std::hex << int(c.Attr);
    EXPECT_EQ(style.Bold, c.Bold) << "attr " << std::hex << int(c.Attr);
  }
}

}  // namespace
