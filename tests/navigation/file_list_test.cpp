// The generated file list and the ALLFILES store built from it: both keys walk the entries
// in the order of their key texts, and every record is where its entry says.
#include <algorithm>
#include <map>

#include "key_fixture.h"
#include "platform/base/little_endian.h"
#include "testkit/filelist.h"

using namespace offsweep;

namespace navtest {
namespace {

// The fixed seed gives the same list on each call. The tests below repeat 3000 and 12 as literals,
// so a change here must be made there too.
testkit::FileListOptions SmallList() {
  testkit::FileListOptions options;
  options.Seed = 42;
  options.EntryCount = 3000;
  options.AreaCount = 12;
  options.RepeatNamePercent = 3;
  return options;
}

TEST(FileList, GivesRealisticVariedEntriesInAreaOrder) {
  std::vector<testkit::FileEntry> entries = testkit::GenerateFileList(SmallList());
  ASSERT_EQ(entries.size(), 3000u);
  std::map<std::string, int> counts;
  // Record numbers start at 1, hence one slot more. With 3000 entries, all within 1 to 3000 and
  // none seen twice, each number is used exactly once. The range is asserted first because the
  // number then indexes this vector.
  std::vector<bool> recordSeen(entries.size() + 1, false);
  for (size_t i = 0; i < entries.size(); ++i) {
    const testkit::FileEntry& e = entries[i];
    ASSERT_GE(e.RecNo, 1);
    ASSERT_LE(e.RecNo, 3000);
    EXPECT_FALSE(recordSeen[static_cast<size_t>(e.RecNo)]);
    recordSeen[static_cast<size_t>(e.RecNo)] = true;
    ASSERT_GE(e.Area, 1);
    ASSERT_LE(e.Area, 12);
    ASSERT_LE(e.Description.size(), 60u);
    ASSERT_LE(testkit::AreaKeyText(e).size(), 30u);
    if (i > 0) {
      EXPECT_LE(entries[i - 1].Area, e.Area);
      // The list must already be in area-key order: the store test below takes it unsorted as the
      // expected walk of key 2.
      EXPECT_LE(testkit::AreaKeyText(entries[i - 1]), testkit::AreaKeyText(e));
      if (e.Name == entries[i - 1].Name) ++counts["repeat"];
    }
    // The record carries the fields where the host keeps them.
    ASSERT_EQ(e.Record.size(), 2339u);
    // Texts are stored as a length byte, then the characters: with 11 in byte 8 the name is bytes
    // 9 to 19.
    EXPECT_EQ(std::string(e.Record.begin() + 9, e.Record.begin() + 9 + e.Record[8]), e.Name);
    EXPECT_EQ(std::string(e.Record.begin() + 75, e.Record.begin() + 75 + e.Record[74]),
              e.Description);
    EXPECT_EQ(LoadLe16(&e.Record[137]), e.Flags);
    EXPECT_EQ(LoadLe16(&e.Record[143]), e.Area);
    if ((e.Flags & 0x40) != 0) ++counts["offline"];
    if (e.Name.size() > 12) ++counts["long name"];
    if (e.Name.size() == 12) ++counts["12"];
    if (e.Description.size() == 60) ++counts["full description"];
    if (e.Description.empty()) ++counts["no description"];
  }
  // A kind that never came up reads as 0 from the map, so it fails here under its own name.
  for (const char* kind :
       {"repeat", "offline", "long name", "12", "full description", "no description"}) {
    EXPECT_GT(counts[kind], 0) << kind;
  }
  EXPECT_LT(counts["offline"], 3000 / 4);

  // The same seed gives the same list; another seed another one.
  std::vector<testkit::FileEntry> again = testkit::GenerateFileList(SmallList());
  EXPECT_TRUE(std::equal(
      entries.begin(), entries.end(), again.begin(),
      [](const auto& a, const auto& b) { return a.Record == b.Record && a.RecNo == b.RecNo; }));
  testkit::FileListOptions other = SmallList();
  other.Seed = 43;
  EXPECT_NE(testkit::GenerateFileList(other)[0].Record, entries[0].Record);
}

using FileListStore = KeyTest;

// The walks prove the order of both keys; the sampled reads then prove that an entry's number
// leads to its record.
TEST_F(FileListStore, BothKeysWalkTheEntriesAndLeadToTheirRecords) {
  std::vector<testkit::FileEntry> entries = testkit::GenerateFileList(SmallList());
  testkit::FileListStoreOptions options;
  options.ItemsPerPage = 7;  // a tree several levels deep
  testkit::WriteFileListStore(env.Dir(), entries, options);
  OpenStore(Store, "ALLFILES", false, false, false, false);
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  EXPECT_EQ(StoreRecordLength(Store), 2339);
  EXPECT_EQ(LiveRecordCount(Store), 3000);

  std::vector<Entry> byArea;
  std::vector<Entry> byName;
  for (const auto& e : entries) {
    byArea.push_back({testkit::AreaKeyText(e), e.RecNo});
    byName.push_back({testkit::NameKeyText(e), e.RecNo});
  }
  // Names can repeat, so equal texts fall back to the record number, the order of a key with
  // duplicates. std::string compares chars as unsigned bytes, which matches the key's order for
  // bytes above 7Fh.
  std::sort(byName.begin(), byName.end(), [](const Entry& a, const Entry& b) {
    return a.Text != b.Text ? a.Text < b.Text : a.RecNo < b.RecNo;
  });
  EXPECT_EQ(WalkAll(2), byArea);
  EXPECT_EQ(WalkAll(1), byName);

  std::vector<uint8_t> record(2339);
  // Reads 31 of the 3000 records (entries 0, 97, up to 2910), enough to reach all parts of the
  // list.
  for (size_t i = 0; i < entries.size(); i += 97) {
    ReadRecord(Store, entries[i].RecNo, record.data(), record.size(), false);
    ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
    EXPECT_EQ(record, entries[i].Record) << i;
  }

  Bytes areas = testkit::ReadHostFile(env.Dir() + "/../FILEAREA.DAT");
  ASSERT_EQ(areas.size(), 12u * 303);
  std::vector<std::string> names = testkit::DefaultAreaNames(12);
  for (size_t n = 0; n < 12; ++n) {
    // Row n starts at n * 303 with the length byte of its name: for n = 2 the length is at 606 and
    // the text starts at 607.
    EXPECT_EQ(
        std::string(areas.begin() + n * 303 + 1, areas.begin() + n * 303 + 1 + areas[n * 303]),
        names[n]);
  }
}

}  // namespace
}  // namespace navtest
