// Store texts (CP437 bytes) and host texts (paths) as each output shows them: one rendering
// of the high bytes everywhere, and only the escapes that a format needs.
#include "filelist/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

using namespace offsweep;

namespace {

TEST(PrintableTextTest, NoByteOfAStoreTextReachesTheOutputAsAControl) {
  const std::pair<std::string, std::string> cases[] = {
      {"PLAIN.ZIP", "\"PLAIN.ZIP\""},
      {"", "\"\""},
      {"say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\""},
      {std::string("\x1b[2J\r\n\0\x7f", 8), "\"\\x1B[2J\\x0D\\x0A\\x00\\x7F\""},
      // CP437 letters and an 8-bit CSI are shown as the screen shows them, as UTF-8
      {"\x82t\xE9\x9B\xB0", "\"\xC3\xA9t\xCE\x98\xC2\xA2\xE2\x96\x91\""},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(QuotedText(text), quoted);
}

TEST(TextEncodingTest, EachFormatEscapesOnlyWhatItNeeds) {
  struct EncodingCase {
    std::string Bytes;
    std::string Cp437, Escaped, Csv, Json;
  };
  const EncodingCase cases[] = {
      {"PLAIN.ZIP", "PLAIN.ZIP", "PLAIN.ZIP", "PLAIN.ZIP", "\"PLAIN.ZIP\""},
      {"", "", "", "", "\"\""},
      {"a,b", "a,b", "a,b", "\"a,b\"", "\"a,b\""},
      {"say \"hi\"", "say \"hi\"", "say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "back\\slash", "back\\\\slash", "back\\slash", "\"back\\\\slash\""},
      {"tab\there", "tab\there", "tab\\x09here", "tab\there", "\"tab\\u0009here\""},
      {"line\r\nend", "line\r\nend", "line\\x0D\\x0Aend", "\"line\r\nend\"",
       "\"line\\u000D\\u000Aend\""},
      {std::string("nul\0", 4), std::string("nul\0", 4), "nul\\x00", std::string("nul\0", 4),
       "\"nul\\u0000\""},
      {"\xB0\x7F\xFF", "\xE2\x96\x91\x7F\xC2\xA0", "\xE2\x96\x91\\x7F\xC2\xA0",
       "\xE2\x96\x91\x7F\xC2\xA0", "\"\xE2\x96\x91\\u007F\xC2\xA0\""},
  };
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.Escaped);
    EXPECT_EQ(Cp437Text(c.Bytes), c.Cp437);
    EXPECT_EQ(EscapedText(c.Bytes), c.Escaped);
    EXPECT_EQ(CsvField(Cp437Text(c.Bytes)), c.Csv);
    EXPECT_EQ(JsonString(c.Bytes), c.Json);
  }
}

TEST(TextEncodingTest, AnyHostBytesMakeValidJsonAndOneLine) {
  const std::pair<std::string, std::string> json[] = {
      {"/bbs/STORE", "\"/bbs/STORE\""},
      {"/caf\xC3\xA9/\xE2\x96\x91", "\"/caf\xC3\xA9/\xE2\x96\x91\""},  // UTF-8 kept
      {"/x\xE9y", "\"/x\\uFFFDy\""},                                   // a Latin-1 byte
      {"/\xC0\xAF", "\"/\\uFFFD\\uFFFD\""},                            // an overlong slash
      {"/\xED\xA0\x80", "\"/\\uFFFD\\uFFFD\\uFFFD\""},                 // a surrogate
      {"/\xE2\x96", "\"/\\uFFFD\\uFFFD\""},                            // cut short
      {"/a\"b\\c\n", "\"/a\\\"b\\\\c\\u000A\""},
  };
  for (const auto& [text, quoted] : json) EXPECT_EQ(JsonHostString(text), quoted);
  EXPECT_EQ(PrintableHostText("/bbs/\x1B[2J\nSTORE\xC3\xA9"), "/bbs/\\x1B[2J\\x0ASTORE\xC3\xA9");
}

}  // namespace
