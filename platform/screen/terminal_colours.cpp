/*
 * Translates PC attribute bytes into host terminal colours, or into reverse and bold where there
 * are none, holding no state between calls.
 */
#include "platform/screen/terminal_colours.h"

#include <cstdlib>

namespace offsweep {

namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to the terminal's.
constexpr int PcToTerminal[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int TerminalColour(int pcNibble, int colourCount) {
  // The mask drops the bright bit, keeping the index within the table: nibble 14 gives entry 6,
  // colour 3, or 11 with 16 colours.
  const int base = PcToTerminal[pcNibble & 7];
  const bool bright = (pcNibble & 8) != 0;
  return bright && colourCount >= 16 ? base + 8 : base;
}

}  // namespace

ColourChoice ColoursForAttribute(uint8_t attr, int colourCount) {
  ColourChoice choice;
  choice.Colours.Foreground = TerminalColour(attr & 0x0F, colourCount);
  choice.Colours.Background = TerminalColour(attr >> 4, colourCount);
  // Only the foreground gets this substitute; below 16 colours a bright background looks like its
  // dark half, so 0x9E matches 0x1E.
  choice.BoldForBright = colourCount < 16 && (attr & 0x08) != 0;
  return choice;
}

MonochromeStyle MonochromeForAttribute(uint8_t attr) {
  MonochromeStyle style;
  style.Reverse = (attr & 0xF0) != 0;
  style.Bold = (attr & 0x08) != 0;
  return style;
}

bool NoColourAsked() {
  const char* value = std::getenv("NO_COLOR");
  // The value's content is not examined, so NO_COLOR=0 also turns colours off.
  return value != nullptr && value[0] != '\0';
}

}  // namespace offsweep
