// The look of screen memory on a terminal: CP437 to Unicode, UTF-8, ASCII stand-ins, and the
// text left in the shell after a full-screen run.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "platform/screen/terminal_glyphs.h"

using namespace offsweep;

namespace {

TEST(Cp437Glyphs, KnownCharactersHaveTheirPcPictures) {
  struct Case {
    uint8_t Byte;
    char32_t Code;
  };
  const Case cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x0A, U'\u25D9'}, {0x1F, U'\u25BC'},
      {0x20, U' '},      {0x41, U'A'},      {0x7E, U'~'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'},
      {0x9E, U'\u20A7'}, {0xA8, U'\u00BF'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xC4, U'\u2500'},
      {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xDB, U'\u2588'}, {0xDF, U'\u2580'}, {0xE1, U'\u00DF'},
      {0xE3, U'\u03C0'}, {0xF9, U'\u2219'}, {0xFA, U'\u00B7'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437ToUnicode(c.Byte), c.Code) << "byte " << int(c.Byte);
  }
}

// A shifted or duplicated row in the table shows up as a repeated code point.
TEST(Cp437Glyphs, EveryByteHasItsOwnCharacterAndAsciiIsItself) {
  std::set<char32_t> seen;
  for (int byte = 1; byte < 256; ++byte) {
    const char32_t code = Cp437ToUnicode(static_cast<uint8_t>(byte));
    EXPECT_TRUE(seen.insert(code).second)
        << "byte " << byte << " repeats U+" << std::hex << static_cast<uint32_t>(code);
    EXPECT_GE(code, U' ') << "byte " << byte << " would reach the terminal as a control";
    if (byte >= 0x20 && byte < 0x7F) {
      EXPECT_EQ(code, static_cast<char32_t>(byte));
    }
  }
}

TEST(Cp437Glyphs, Utf8EncodingOfEachLength) {
  struct Case {
    char32_t Code;
    std::string Bytes;
  };
  // U+07FF is the last code of two bytes and U+0800 the first of three. For 0x7FF the upper five
  // bits give 0xC0 | 0x1F = 0xDF and the lower six give 0x80 | 0x3F = 0xBF.
  const Case cases[] = {
      {U'A', "A"},
      {U'\u00E9', "\xC3\xA9"},
      {U'\u07FF', "\xDF\xBF"},
      {U'\u0800', "\xE0\xA0\x80"},
      {U'\u25A0', "\xE2\x96\xA0"},
      {U'\U0001F600', "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    // The leading "x" shows that the bytes are appended and existing text is kept.
    std::string out = "x";
    AppendUtf8(out, c.Code);
    EXPECT_EQ(out, "x" + c.Bytes) << "U+" << std::hex << static_cast<uint32_t>(c.Code);
  }
}

TEST(Cp437Glyphs, AsciiStandInsArePrintableAndKeepLinesVisible) {
  for (int byte = 0; byte < 256; ++byte) {
    const char shown = AsciiStandIn(static_cast<uint8_t>(byte));
    EXPECT_TRUE(shown >= 0x20 && shown < 0x7F) << "byte " << byte;
    if (byte >= 0x20 && byte < 0x7F) {
      EXPECT_EQ(shown, static_cast<char>(byte));
    }
  }
  // Shades, box drawing and blocks (0xB0 to 0xDF, and the status lines' 0xFE) stand in as
  // '#', the blank cells as spaces, anything else unshown as '?'; the ranges' ends included.
  const std::pair<uint8_t, char> standIns[] = {
      {0xFE, '#'}, {0xCD, '#'}, {0xB0, '#'}, {0xDF, '#'}, {0xAF, '?'},
      {0xE0, '?'}, {0x00, ' '}, {0xFF, ' '}, {0x7F, '?'}, {0x1F, '?'},
  };
  for (const auto& [byte, shown] : standIns) {
    EXPECT_EQ(AsciiStandIn(byte), shown) << "byte " << static_cast<int>(byte);
  }
}

// Rows and columns count from 1 as on the screen, while Cells counts from 0. Nothing is clipped,
// so the text must fit in its row; attributes are left alone.
void Put(ScreenModel& model, int row, int column, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    model.Cells[row - 1][column - 1 + static_cast<int>(i)].Char = static_cast<uint8_t>(text[i]);
  }
}

TEST(ScreenTextForShell, RowsDownToTheLastNonBlankOneWithTrailingBlanksCut) {
  ScreenModel model;
  Put(model, 2, 1, "first line   ");
  Put(model, 3, 3, "indented");
  Put(model, 5, 80, "z");
  model.Cells[5][0].Char = 0x00;   // a NUL cell is blank
  model.Cells[2][10].Attr = 0x1E;  // attributes do not reach the text
  EXPECT_EQ(ScreenTextForShell(model, true),
            "\nfirst line\n  indented\n\n" + std::string(79, ' ') + "z\n");
}

TEST(ScreenTextForShell, BlankScreenGivesNothingAndGlyphsFollowTheLocale) {
  ScreenModel model;
  EXPECT_EQ(ScreenTextForShell(model, true), "");
  model.Cells[0][0].Char = 0xFE;
  model.Cells[0][1].Char = 0xC9;
  model.Cells[0][2].Char = 'a';
  EXPECT_EQ(ScreenTextForShell(model, true),
            "\xE2\x96\xA0\xE2\x95\x94"
            "a\n");
  EXPECT_EQ(ScreenTextForShell(model, false), "##a\n");
}

}  // namespace
