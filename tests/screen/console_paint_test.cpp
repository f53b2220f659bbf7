// The screen drawn on a console: as virtual-terminal sequences (only the rows that changed,
// CP437 as UTF-8, attributes as SGR colours) and as the cell array of a console without them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen/console_cells.h"
#include "platform/screen/terminal_sequences.h"

using namespace offsweep;

namespace {

// Rows and columns are 1-based here and 0-based in Cells, so row 2, column 1 lands in Cells[1][0].
// The text does not wrap and the bounds are not checked: it must fit between its column and the
// end of the row.
void PutText(ScreenModel& screen, int row, int column, const std::string& text, uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i) {
    screen.Cells[row - 1][column - 1 + i] = ScreenCell{static_cast<uint8_t>(text[i]), attr};
  }
}

// The console rows (1-based) that a repaint positions the cursor on, in order.
std::vector<int> RowsDrawn(const std::string& out) {
  std::vector<int> rows;
  for (size_t at = out.find('\x1b'); at != std::string::npos; at = out.find('\x1b', at + 1)) {
    // at + 2 skips the escape and its bracket, so the search stops at the sequence's final letter.
    // Colour sequences end in m and are passed over.
    const size_t end = out.find_first_not_of("0123456789;", at + 2);
    if (end == std::string::npos || out[end] != 'H') continue;
    // For a sequence with parameters 7;1 the substring is "7;1", and stoi stops at the semicolon
    // and gives row 7. A position without parameters would make stoi throw.
    rows.push_back(std::stoi(out.substr(at + 2, end - at - 2)));
  }
  return rows;
}

// Both ends are included; a first above last gives an empty list.
std::vector<int> Range(int first, int last) {
  std::vector<int> rows;
  for (int row = first; row <= last; ++row) rows.push_back(row);
  return rows;
}

TEST(ConsoleSequencesTest, AttributesBecomeSgrColoursOrReverseAndBold) {
  struct Case {
    uint8_t Attr;
    bool Colour;
    const char* Sequence;
  };
  // The low four bits are the foreground and the high four the background. SGR numbers red and
  // blue the other way round from the attribute byte: 0x1E has background 1, which becomes 44, and
  // foreground 14, bright 6, which becomes 93. Without colour, a background other than black turns
  // into reverse and the foreground's bright bit into bold, so 0x1E gets both.
  const Case cases[] = {
      {0x07, true, "\x1b[0;37;40m"},   // grey on black
      {0x1E, true, "\x1b[0;93;44m"},   // the status lines: bright yellow on blue
      {0x70, true, "\x1b[0;30;47m"},   // black on grey
      {0x4F, true, "\x1b[0;97;41m"},   // bright white on red
      {0x36, true, "\x1b[0;33;46m"},   // brown on cyan
      {0x9E, true, "\x1b[0;93;104m"},  // a bright background is a colour of its own
      {0x07, false, "\x1b[0m"},       {0x0F, false, "\x1b[0;1m"},
      {0x70, false, "\x1b[0;7m"},     {0x1E, false, "\x1b[0;1;7m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AttributeSequence(c.Attr, c.Colour), c.Sequence)
        << "attr " << std::hex << int(c.Attr) << (c.Colour ? " in colour" : " without colour");
  }
}

TEST(ConsoleSequencesTest, ARowIsDrawnFromItsFirstColumnWithSgrOnlyWhereTheAttributeChanges) {
  ScreenModel screen;
  PutText(screen, 1, 1, "AB", 0x07);
  PutText(screen, 1, 3, "C", 0x1E);
  PutText(screen, 1, 4, "\x01\xB3\xDB", 0x1E);
  PutText(screen, 1, 7, "\x7F", 0x07);
  ConsoleFrame frame;
  // One row of seven columns, exactly the cells filled above. C and the three glyphs after it
  // share 0x1E, so a single colour sequence covers all four.
  const ConsoleLook look{1, 7, true};
  EXPECT_EQ(RepaintSequences(screen, frame, look),
            "\x1b[1;1H\x1b[0;37;40mAB\x1b[0;93;44mC\u263A\u2502\u2588\x1b[0;37;40m\u2302");
}

TEST(ConsoleSequencesTest, TheFirstRepaintDrawsEveryRowAndLaterOnesOnlyTheRowsThatChanged) {
  ScreenModel screen;
  // The frame carries what was last drawn from one call to the next. Every repaint below must get
  // this same object, or the whole screen would count as new.
  ConsoleFrame frame;
  const ConsoleLook look;
  EXPECT_EQ(RowsDrawn(RepaintSequences(screen, frame, look)), Range(1, 25));
  EXPECT_EQ(RepaintSequences(screen, frame, look), "") << "nothing changed";

  PutText(screen, 7, 40, "x", 0x07);
  EXPECT_EQ(RowsDrawn(RepaintSequences(screen, frame, look)), std::vector<int>{7});
  screen.Cells[24][79].Attr = 0x1E;  // only an attribute, in the screen's last cell
  PutText(screen, 3, 1, "y", 0x07);
  EXPECT_EQ(RowsDrawn(RepaintSequences(screen, frame, look)), (std::vector<int>{3, 25}));
  EXPECT_EQ(RepaintSequences(screen, frame, look), "");
}

TEST(ConsoleSequencesTest, ASmallerConsoleShowsTheRowsTheViewPicksAndRedrawsWhenTheyMove) {
  ScreenModel screen;
  PutText(screen, 2, 1, "top", 0x07);
  PutText(screen, 25, 1, "status", 0x1E);
  ConsoleFrame frame;
  // Ten rows of the screen fit. With text in screen row 25 the view is rows 16 to 25, so screen
  // row 2 is out of sight.
  const ConsoleLook look{10, 20, true};
  const std::string first = RepaintSequences(screen, frame, look);
  EXPECT_EQ(RowsDrawn(first), Range(1, 10));
  EXPECT_EQ(first.find("top"), std::string::npos) << "screen row 2 lies above the console";
  // The six letters of "status" and 14 blanks make up the console's 20 columns; the blanks have
  // attribute 0x07, hence the second colour change.
  const std::string lastRow = "\x1b[10;1H\x1b[0;93;44mstatus\x1b[0;37;40m" + std::string(14, ' ');
  // Without this check a shorter output would wrap the unsigned subtraction below, and substr
  // would throw instead of the test failing plainly.
  ASSERT_GE(first.size(), lastRow.size());
  EXPECT_EQ(first.substr(first.size() - lastRow.size()), lastRow)
      << "screen row 25 is the console's last, drawn only as wide as the console";

  // The status rows cleared: the top of the screen comes into view, every row drawn again.
  PutText(screen, 25, 1, "      ", 0x07);
  const std::string second = RepaintSequences(screen, frame, look);
  EXPECT_EQ(RowsDrawn(second), Range(1, 10));
  EXPECT_NE(second.find("\x1b[2;1H\x1b[0;37;40mtop"), std::string::npos);
}

TEST(ConsoleSequencesTest, AConsoleThatChangedItsLookIsClearedAndDrawnWhole) {
  ScreenModel screen;
  ConsoleFrame frame;
  // Gives the frame a first look to differ from. Each case is then compared with the look of the
  // case before it, so the order of the table matters: the last one differs from its predecessor
  // in colour alone.
  RepaintSequences(screen, frame, ConsoleLook{25, 80, true});
  const struct {
    const char* Title;
    ConsoleLook Look;
    int Rows;
  } cases[] = {
      {"fewer columns", {25, 60, true}, 25},
      {"fewer rows", {20, 60, true}, 20},
      {"more than the screen", {50, 132, true}, 25},
      {"colours turned off", {50, 132, false}, 25},
  };
  for (const auto& c : cases) {
    const std::string out = RepaintSequences(screen, frame, c.Look);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix:
    // attributes are reset before the screen is erased.
    EXPECT_EQ(out.rfind("\x1b[0m\x1b[2J", 0), 0u) << c.Title;
    EXPECT_EQ(RowsDrawn(out), Range(1, c.Rows)) << c.Title;
    EXPECT_EQ(RepaintSequences(screen, frame, c.Look), "") << c.Title;
  }
}

// Screen memory holds any bytes (a file name with an escape in it, say): none may reach the
// console as a control of its own.
TEST(ConsoleSequencesTest, NoScreenByteReachesTheConsoleAsAControl) {
  ScreenModel screen;
  // Three rounds of all 256 byte values fill 768 cells. Since 7 is odd, i * 7 also runs through
  // all 256 attributes in each round.
  for (int i = 0; i < 256 * 3; ++i) {
    screen.Cells[i / ScreenColumns][i % ScreenColumns] =
        ScreenCell{static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7)};
  }
  for (bool colour : {true, false}) {
    // A new frame for each setting, so that the whole screen is drawn both times.
    ConsoleFrame frame;
    const std::string out = RepaintSequences(screen, frame, ConsoleLook{25, 80, colour});
    for (size_t at = 0; at < out.size(); ++at) {
      const auto byte = static_cast<unsigned char>(out[at]);
      if (byte == 0x1b) {
        ASSERT_LT(at + 1, out.size());
        EXPECT_EQ(out[at + 1], '[') << "at " << at;
        const size_t end = out.find_first_not_of("0123456789;", at + 2);
        ASSERT_NE(end, std::string::npos);
        // Only cursor positions and colours may appear, even in a first repaint.
        EXPECT_NE(std::string("Hm").find(out[end]), std::string::npos) << "at " << at;
        // The loop's increment then steps past the final letter.
        at = end;
        continue;
      }
      EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << "control byte " << int(byte) << " at " << at;
      // C1 controls as UTF-8 (U+0080-U+009F) would be controls to many consoles too.
      if (byte == 0xC2 && at + 1 < out.size()) {
        // C2 A0 is the no-break space that CP437 byte 0xFF turns into, so the allowed range starts
        // there.
        EXPECT_GE(static_cast<unsigned char>(out[at + 1]), 0xA0) << "at " << at;
      }
    }
  }
}

TEST(ConsoleSequencesTest, StartAndStopSequencesUndoEachOther) {
  const std::string start = ConsoleStartSequences();
  const std::string stop = ConsoleStopSequences();
  // On is what the start sends and Off what the stop sends: auto-wrap and the cursor are switched
  // off at the start and back on at the stop.
  const struct {
    const char* Title;
    const char* On;
    const char* Off;
  } pairs[] = {
      {"alternate screen", "\x1b[?1049h", "\x1b[?1049l"},
      {"auto-wrap", "\x1b[?7l", "\x1b[?7h"},
      {"cursor shown", "\x1b[?25l", "\x1b[?25h"},
  };
  for (const auto& p : pairs) {
    EXPECT_NE(start.find(p.On), std::string::npos) << p.Title;
    EXPECT_NE(stop.find(p.Off), std::string::npos) << p.Title;
  }
  // A missing reset gives npos, the largest value, and fails here too.
  EXPECT_LT(stop.find("\x1b[0m"), stop.find("\x1b[?1049l"))
      << "the shell's screen comes back with default attributes";
}

TEST(ConsoleCellsTest, InColourTheConsoleTakesTheAttributeByteAsItIs) {
  for (int attr = 0; attr < 256; ++attr) {
    EXPECT_EQ(ConsoleAttribute(static_cast<uint8_t>(attr), true), attr);
  }
}

TEST(ConsoleCellsTest, WithoutColourAttributesBecomeGreyReverseAndBright) {
  // Any background bit, bit 7 included, gives grey reverse (0x80 becomes 0x70), and the
  // foreground's bright bit is kept: 0x1E becomes 0x70 with 0x08, that is 0x78.
  const struct {
    uint8_t Attr;
    uint16_t Console;
  } cases[] = {
      {0x07, 0x07}, {0x02, 0x07}, {0x0F, 0x0F}, {0x0A, 0x0F},
      {0x70, 0x70}, {0x1E, 0x78}, {0x17, 0x70}, {0x80, 0x70},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConsoleAttribute(c.Attr, false), c.Console) << "attr " << std::hex << int(c.Attr);
  }
}

TEST(ConsoleCellsTest, CellsHoldTheGlyphsOfTheRowsTheConsoleShows) {
  ScreenModel screen;
  // The length is given because the text holds a zero byte, which would otherwise end it after
  // three characters.
  PutText(screen, 25, 1, std::string("\x01\xC9\xCD\0\xFF", 5), 0x1E);
  PutText(screen, 24, 3, "a", 0x4F);

  std::vector<ConsoleCell> cells(ScreenRows * ScreenColumns);
  // Two rows of five columns, packed at the console's width: screen row 24 fills cells 0 to 4 and
  // row 25 cells 5 to 9.
  ASSERT_EQ(ScreenAsConsoleCells(screen, ConsoleLook{2, 5, true}, cells.data()), 10);
  const char16_t glyphs[] = {u' ',      u' ',      u'a',      u' ', u' ',
                             u'\u263A', u'\u2554', u'\u2550', u' ', u'\u00A0'};
  const uint16_t attributes[] = {0x07, 0x07, 0x4F, 0x07, 0x07, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(cells[i].Char, glyphs[i]) << "cell " << i;
    EXPECT_EQ(cells[i].Attributes, attributes[i]) << "cell " << i;
  }
}

TEST(ConsoleCellsTest, ALargerConsoleGetsNoMoreThanTheScreen) {
  ScreenModel screen;
  // One cell more than the screen, marked to show a write past the end.
  std::vector<ConsoleCell> cells(ScreenRows * ScreenColumns + 1);
  cells.back().Char = u'!';
  EXPECT_EQ(ScreenAsConsoleCells(screen, ConsoleLook{60, 200, true}, cells.data()),
            ScreenRows * ScreenColumns);
  EXPECT_EQ(cells.back().Char, u'!');
  EXPECT_EQ(ScreenAsConsoleCells(screen, ConsoleLook{0, 80, true}, cells.data()), 0);
  // Both sizes are negative, so their bare product would be a positive 3; the count must still be
  // 0.
  EXPECT_EQ(ScreenAsConsoleCells(screen, ConsoleLook{-3, -1, true}, cells.data()), 0);
}

}  // namespace
