/*
 * Checks how fields are read from raw file list records and how an entry is marked offline. Text
 * fields are a length byte followed by characters, and numbers are two bytes, low byte first. Each
 * file record starts as a pattern, gets known fields written over it and then goes to the readers
 * or to MarkOffline. The marking test compares the result with a copy taken beforehand, so that a
 * change outside the description is noticed.
 */
#include "filelist/file_list_record.h"

#include <gtest/gtest.h>

#include <string>

#include "filelist/offline_mark.h"

using namespace offsweep;

namespace {

// A record whose every byte differs from its neighbours, so that a stray write shows.
FileListRecord PatternedRecord() {
  FileListRecord record;
  // The values step by 7 modulo 256 (3, 10, 17 and so on), and 7 is odd, so a value returns only
  // after 256 bytes.
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i * 7 + 3);
  return record;
}

// The length byte is passed apart from the characters so that a case can claim a length its text
// does not have. Nothing checks the bounds here: offset + 1 + chars.size() must not exceed the
// record's size.
void PutText(FileListRecord& record, size_t offset, uint8_t lengthByte, const std::string& chars) {
  record[offset] = lengthByte;
  for (size_t i = 0; i < chars.size(); ++i) record[offset + 1 + i] = static_cast<uint8_t>(chars[i]);
}

TEST(FileListRecordTest, FieldsReadLittleEndianAtTheirOffsets) {
  FileListRecord record = PatternedRecord();
  record[137] = 0x40;
  record[138] = 0x12;
  record[143] = 0x34;
  record[144] = 0x02;
  PutText(record, 8, 8, "TOOL.ZIP");
  PutText(record, 74, 5, "Hello");
  EXPECT_EQ(FlagsOf(record), 0x1240);
  EXPECT_EQ(AreaNumberOf(record), 0x0234);
  EXPECT_EQ(FileNameOf(record), "TOOL.ZIP");
  EXPECT_EQ(DescriptionOf(record), "Hello");
}

TEST(FileListRecordTest, LengthBytesBeyondTheFieldAreCutToIt) {
  FileListRecord record = PatternedRecord();
  // The name's characters take bytes 9 to 73, right up to the description's length byte at 74, so
  // 255 has to be cut to 65. The pointer checks show that the views look into the record itself,
  // which must therefore outlive them.
  record[8] = 255;
  record[74] = 200;
  std::string_view name = FileNameOf(record);
  ASSERT_EQ(name.size(), 65u);
  EXPECT_EQ(static_cast<const void*>(name.data()), static_cast<const void*>(record.data() + 9));
  std::string_view description = DescriptionOf(record);
  ASSERT_EQ(description.size(), 60u);
  EXPECT_EQ(static_cast<const void*>(description.data()),
            static_cast<const void*>(record.data() + 75));

  FileAreaRecord area{};
  // A length byte cannot exceed 255 and the area name has room for that many, so nothing is cut
  // here.
  area[0] = 255;
  EXPECT_EQ(AreaNameOf(area).size(), 255u);
}

TEST(FileListRecordTest, MarkingKeepsFortyEightCharactersAndTouchesNothingElse) {
  const std::string mark = "< OFFFLINE >";
  const std::string sixty = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX";
  struct MarkCase {
    uint8_t LengthByte;
    std::string Chars;
    std::string Expected;
  };
  // The 48 kept characters and the 12 of the mark fill the field of 60. Shorter text is padded
  // first: ten characters get 38 spaces.
  const MarkCase cases[] = {
      {10, "Ten chars!", "Ten chars!" + std::string(38, ' ') + mark},
      {0, "", std::string(48, ' ') + mark},
      {50, sixty.substr(0, 50), sixty.substr(0, 48) + mark},
      {60, sixty, sixty.substr(0, 48) + mark},
      {60, sixty.substr(0, 48) + mark, sixty.substr(0, 48) + mark},  // already marked
      {200, sixty, sixty.substr(0, 48) + mark},                      // length byte past the field
      {255, sixty, sixty.substr(0, 48) + mark},
  };
  for (const MarkCase& c : cases) {
    FileListRecord record = PatternedRecord();
    PutText(record, 74, c.LengthByte, c.Chars);
    const FileListRecord before = record;
    MarkOffline(record);
    // An entry counts as marked exactly when marking it changes nothing.
    EXPECT_EQ(CarriesOfflineMark(before), record == before) << c.Chars;
    EXPECT_TRUE(CarriesOfflineMark(record));
    EXPECT_EQ(record[74], 60) << c.Chars;
    EXPECT_EQ(DescriptionOf(record), c.Expected) << c.Chars;
    for (size_t i = 0; i < record.size(); ++i) {
      // Bytes 74 to 134 are the description's length byte and its 60 characters, the one range
      // that marking may change.
      if (i >= 74 && i <= 134) continue;
      ASSERT_EQ(record[i], before[i]) << "byte " << i << " changed for '" << c.Chars << "'";
    }
    // The characters start at 75, so the mark begins at 75 + 48 = 123.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + 123), 12), mark);
  }
}

}  // namespace
