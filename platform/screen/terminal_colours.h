// How a screen attribute byte looks on a host terminal. The low nibble is the foreground and
// the high nibble the background, each a PC colour (bit 3 of the nibble = the bright half);
// 0x1E is bright yellow on blue.
#pragma once

#include <cstdint>

namespace offsweep {

// Colour numbers in the host terminal's order (black, red, green, yellow, blue, magenta,
// cyan, white), bright ones 8 above.
struct CellColours {
  int Foreground = 7;
  int Background = 0;
};

// The colours of `attr` on a terminal with `colourCount` colours. With 16 or more the bright
// halves are colours 8-15; with fewer they fold onto 0-7 and `boldForBright` tells the caller
// to show a bright foreground in bold instead.
struct ColourChoice {
  CellColours Colours;
  bool BoldForBright = false;
};
ColourChoice ColoursForAttribute(uint8_t attr, int colourCount);

// How `attr` looks without colours (NO_COLOR, or a terminal without them): a non-black
// background in reverse video, a bright foreground in bold, otherwise plain.
struct MonochromeStyle {
  bool Reverse = false;
  bool Bold = false;
};
MonochromeStyle MonochromeForAttribute(uint8_t attr);

// True when the user asked for no colours (NO_COLOR set and not empty).
bool NoColourAsked();

}  // namespace offsweep
