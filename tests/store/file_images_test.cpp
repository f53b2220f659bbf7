// The test kit's writers and the engine read the file layouts through the same named offsets,
// so a wrong offset would agree with itself there. These cases pin every field the writers lay
// down to the literal bytes the files hold, independently of those names.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testkit/filelist.h"
#include "testkit/savefile_writer.h"
#include "testkit/store_writer.h"
#include "testkit/sweep_outcome.h"

namespace {

using testkit::Bytes;

// Bytes expected at an offset of an image.
struct Span {
  // Zero-based from the start of the image. Bytes that no span covers are left unchecked, apart
  // from the image's total length.
  size_t Offset;
  Bytes Expected;
};

struct ImageCase {
  std::string Name;
  Bytes Image;
  size_t Length;  // the image's whole length
  std::vector<Span> Spans;
};

// Copies the characters alone, with no count byte and no terminator, so the count byte before a
// string needs a span of its own.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Multi-byte values mostly have differing bytes, so a swapped byte order shows: 0x01020304 must be
// stored as 04 03 02 01, and 2339 (0x0923) as 23 09.
std::vector<ImageCase> Cases() {
  testkit::DataFileHeader data;
  data.FreeHead = 0x01020304;
  data.FreeCount = 5;
  data.AllocatedCount = 0x0708;
  data.RecordLength = 2339;
  data.KeyCount = 2;
  data.IndexInvalid = 1;

  testkit::KeyFileHeader key;
  key.FreeHead = 3;
  key.FreeCount = 4;
  key.AllocatedCount = 0x0506;
  key.PageLength = 750;
  key.RootPage = 9;
  key.AllowDuplicates = 1;
  key.Unused = 0xAB;
  key.KeyTrailer = 0xF1F2F3F4u;

  // With key length 3 an item takes 4 + 4 + 1 + 3 = 12 bytes. "AB" is shorter than the key and
  // shows the zero fill, while "XYZ" fills it exactly.
  const std::vector<testkit::PageItem> items = {{0x11, 0x22, "AB"}, {0x33, 0, "XYZ"}};

  testkit::SavePageImage image;
  image.KeyNo = 2;
  image.KeyLength = 3;
  image.PageNo = 0x44;
  image.LeftChild = 0x55;
  image.Items = items;

  // Built before the list because two cases need it: one checks the record itself, the other its
  // swept form against the same record's byte 135.
  const testkit::FileEntry entry = testkit::MakeFileEntry(1, "A.ZIP", 0x0203, 0x0040, "Hi");

  // The index page's 6 + 62 * 12 bytes equal the 750 given as PageLength above. In the swept
  // record the text is padded to 48 characters, so the 12-character mark starts at 75 + 48 = 123
  // and the count is 60; byte 135, the first after it, must keep its old value.
  return {
      {"DataHeader",
       testkit::EncodeDataHeader(data),
       21,
       {{0, {0x04, 0x03, 0x02, 0x01}},
        {4, {5, 0, 0, 0}},
        {8, {0x08, 0x07, 0, 0}},
        {12, {0x23, 0x09, 0, 0}},
        {16, {2, 0, 0, 0}},
        {20, {1}}}},
      {"KeyHeader",
       testkit::EncodeKeyHeader(key),
       26,
       {{0, {3, 0, 0, 0}},
        {4, {4, 0, 0, 0}},
        {8, {0x06, 0x05, 0, 0}},
        {12, {0xEE, 0x02, 0, 0}},
        {16, {9, 0, 0, 0}},
        {20, {1, 0xAB}},
        {22, {0xF4, 0xF3, 0xF2, 0xF1}}}},
      {"IndexPageOfKeyLengthThree",
       testkit::PackIndexPage(3, 0x66, items),
       6 + 62 * 12,
       {{0, {2, 0, 0x66, 0, 0, 0}},
        {6, {0x11, 0, 0, 0, 0x22, 0, 0, 0, 2, 'A', 'B', 0}},
        {18, {0x33, 0, 0, 0, 0, 0, 0, 0, 3, 'X', 'Y', 'Z'}},
        {30, {0}}}},
      {"SavePageImageBlock",
       testkit::EncodePageImageBlock(image),
       6 + 2 * 12 + 8,
       {{0, {2, 0, 2, 0}},
        {6, {0x11, 0, 0, 0, 0x22, 0, 0, 0, 2, 'A', 'B', 0}},
        {30, {0x44, 0, 0, 0, 0x55, 0, 0, 0}}}},
      {"SaveDataHeaderBlock",
       testkit::EncodeDataHeaderBlock(data, -2),
       34,
       {{0, {0xE8, 0x03, 0, 0}},
        {4, {0x04, 0x03, 0x02, 0x01}},
        {24, {1}},
        {30, {0xFE, 0xFF, 0xFF, 0xFF}}}},
      {"SaveKeyHeaderBlock",
       testkit::EncodeKeyHeaderBlock(2, key, 7),
       34,
       {{0, {0xE8, 0x03, 2, 0}}, {4, {3, 0, 0, 0}}, {30, {7, 0, 0, 0}}}},
      {"SaveEndBlock", testkit::EncodeEndBlock(), 2, {{0, {0xD0, 0x07}}}},
      {"FileListRecord",
       entry.Record,
       2339,
       {{8, Bytes{5}},
        {9, Text("A.ZIP")},
        {74, Bytes{2}},
        {75, Text("Hi")},
        {137, {0x40, 0}},
        {143, {0x03, 0x02}}}},
      {"SweptFileListRecord",
       testkit::SweptRecord(entry.Record),
       2339,
       {{74, Bytes{60}},
        {75, Text("Hi" + std::string(46, ' '))},
        {123, Text("< OFFFLINE >")},
        {135, {entry.Record[135]}}}},
  };
}

// A wrong length or a span past the end stops the whole test, while a byte mismatch is recorded
// and the remaining spans and cases still run.
TEST(FileImagesTest, EachWriterLaysItsFieldsWhereTheFileHoldsThem) {
  for (const ImageCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(c.Image.size(), c.Length);
    for (const Span& span : c.Spans) {
      ASSERT_LE(span.Offset + span.Expected.size(), c.Image.size()) << "at " << span.Offset;
      // The bound asserted just before keeps both iterators inside the image.
      const Bytes got(
          c.Image.begin() + static_cast<std::ptrdiff_t>(span.Offset),
          c.Image.begin() + static_cast<std::ptrdiff_t>(span.Offset + span.Expected.size()));
      EXPECT_EQ(got, span.Expected) << "at " << span.Offset;
    }
  }
}

}  // namespace
