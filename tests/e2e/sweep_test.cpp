// The built program on generated stores, laid out as the host has them: what one run writes
// (computed here independently from the generated entries), that a second run changes
// nothing, and what it does with stores it must not or cannot sweep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "expected_output.h"
#include "host_dir.h"
#include "testkit/btree_builder.h"
#include "testkit/filelist.h"
#include "testkit/savefile_writer.h"
#include "testkit/store_writer.h"
#include "testkit/sweep_outcome.h"
#include "testkit/test_environment.h"

using namespace offsweep;

namespace {

using Bytes = std::vector<uint8_t>;
using e2e::Disclaimer;
using e2e::InKeyTwoOrder;
using testkit::FileEntry;

constexpr size_t RecordLength = 2339;

uint16_t Le16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
int32_t Le32(const Bytes& b, size_t at) {
  return static_cast<int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
                              (static_cast<uint32_t>(b[at + 3]) << 24));
}

// The data file as a sweep of the first `limit` entries in key-2 order leaves it: each entry
// whose name differs from the previous one's first 12 characters is written back, marked when
// its flag 0x40 is set; the walk ends after an entry whose area is below the last processed
// one (not on the first entry).
Bytes ExpectedDataFile(Bytes data, const std::vector<FileEntry>& ordered, size_t limit) {
  uint16_t prevArea = 1;
  std::string prevName;
  for (size_t i = 0; i < ordered.size() && i < limit; ++i) {
    const Bytes& record = ordered[i].Record;
    std::string name(reinterpret_cast<const char*>(&record[9]), std::min<size_t>(record[8], 65));
    uint16_t area = Le16(record, 143);
    bool areaWentDown = area < prevArea;
    if (name != prevName) {
      prevArea = area;
      const Bytes written = testkit::SweptRecord(record);
      std::copy(written.begin(), written.end(),
                data.begin() + static_cast<std::ptrdiff_t>(ordered[i].RecNo * RecordLength));
    }
    prevName = name.substr(0, 12);
    if (i > 0 && areaWentDown) break;
  }
  return data;
}

std::vector<FileEntry> GeneratedEntries(int count) {
  testkit::FileListOptions options;
  options.Seed = 4242;
  options.EntryCount = count;
  options.AreaCount = 12;
  options.RepeatNamePercent = 3;
  return testkit::GenerateFileList(options);
}

TEST_F(SweepTest, OneRunWritesWhatTheRulesGiveAndASecondChangesNothing) {
  std::vector<FileEntry> entries = GeneratedEntries(3000);
  // One entry late in the walk claims a lower area in its record than the key files it
  // under: the walk ends after it.
  std::vector<FileEntry> ordered = InKeyTwoOrder(entries);
  const size_t downAt = ordered.size() * 9 / 10;
  int32_t downRecNo = ordered[downAt].RecNo;
  for (FileEntry& e : entries) {
    if (e.RecNo == downRecNo) testkit::PutLe16(e.Record, 143, static_cast<uint16_t>(e.Area - 1));
  }
  ordered = InKeyTwoOrder(entries);

  e2e::HostDir host;
  testkit::FileListStoreOptions storeOptions;
  storeOptions.ItemsPerPage = 17;
  testkit::WriteFileListStore(host.Store(), entries, storeOptions);
  const Bytes data = testkit::ReadHostFile(host.StorePath("ALLFILES.DAT"));
  const Bytes index = testkit::ReadHostFile(host.StorePath("ALLFILES.IX"));
  const Bytes areas = testkit::ReadHostFile(host.RootPath("FILEAREA.DAT"));
  const Bytes expected = ExpectedDataFile(data, ordered, ordered.size());
  ASSERT_NE(expected, ExpectedDataFile(data, ordered, downAt));  // the last entry is written

  e2e::ProgramRun first = e2e::RunProgramIn(host.Store());
  EXPECT_EQ(first.ExitCode, 0);
  EXPECT_EQ(first.Stdout, Disclaimer);
  const Bytes swept = testkit::ReadHostFile(host.StorePath("ALLFILES.DAT"));
  ASSERT_EQ(swept.size(), expected.size());
  for (size_t n = 0; n * RecordLength < swept.size(); ++n) {
    ASSERT_TRUE(std::equal(swept.begin() + static_cast<std::ptrdiff_t>(n * RecordLength),
                           swept.begin() + static_cast<std::ptrdiff_t>((n + 1) * RecordLength),
                           expected.begin() + static_cast<std::ptrdiff_t>(n * RecordLength)))
        << "record " << n;
  }
  EXPECT_EQ(testkit::ReadHostFile(host.StorePath("ALLFILES.IX")), index);
  EXPECT_EQ(testkit::ReadHostFile(host.RootPath("FILEAREA.DAT")), areas);

  const auto afterFirst = host.Snapshot();
  e2e::ProgramRun second = e2e::RunProgramIn(host.Store());
  EXPECT_EQ(second.ExitCode, 0);
  EXPECT_EQ(second.Stdout, Disclaimer);
  EXPECT_EQ(host.Snapshot(), afterFirst);
}

// Standard output a pipe that its reader has closed: every message is lost, but the sweep
// runs to its end and the program exits with 0, not by SIGPIPE.
TEST_F(SweepTest, AClosedOutputChangesNeitherTheSweepNorTheExitCode) {
  std::vector<FileEntry> entries = GeneratedEntries(300);
  const std::vector<FileEntry> ordered = InKeyTwoOrder(entries);
  e2e::HostDir host;
  testkit::WriteFileListStore(host.Store(), entries);
  const Bytes data = testkit::ReadHostFile(host.StorePath("ALLFILES.DAT"));
  const Bytes expected = ExpectedDataFile(data, ordered, ordered.size());

  e2e::ProgramRun run = e2e::RunProgramWithClosedOutputIn(host.Store());
  EXPECT_EQ(run.Signal, 0);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_TRUE(testkit::ReadHostFile(host.StorePath("ALLFILES.DAT")) == expected);
}

TEST_F(SweepTest, AStoreOfAnotherRecordLengthIsLeftByteForByte) {
  e2e::HostDir host;
  testkit::DataFileHeader header;
  header.AllocatedCount = 3;
  header.RecordLength = 2000;
  header.KeyCount = 2;
  Bytes data = testkit::MakeDataFile(header);
  // The key count's upper bytes, which the open does not read: a close would write them as 0.
  data[17] = 0x5A;
  data[18] = 0xA5;
  data[19] = 0x01;
  for (int n = 1; n <= 3; ++n)
    testkit::PutRecord(data, 2000, n, testkit::PatternRecord(2000, static_cast<uint32_t>(n)));
  std::vector<testkit::KeyFileHeader> keys(2);
  keys[0].PageLength = testkit::PageLengthFor(12);
  keys[1].PageLength = testkit::PageLengthFor(30);
  testkit::WriteHostFile(host.StorePath("ALLFILES.DAT"), data);
  testkit::WriteHostFile(host.StorePath("ALLFILES.IX"), testkit::MakeIndexFile(keys));
  testkit::WriteHostFile(host.RootPath("FILEAREA.DAT"), Bytes(303 * 2, 'a'));
  const auto before = host.Snapshot();

  e2e::ProgramRun run = e2e::RunProgramIn(host.Store());
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(
      run.Stdout,
      "ALLFILES.DAT holds records of 2000 bytes, not 2339; nothing was changed.\n" + Disclaimer);
  EXPECT_EQ(host.Snapshot(), before);
}

// A store of one key has no key 2 to walk: the refused rewind is said before the disclaimer,
// so that the disclaimer alone always means a list swept.
TEST_F(SweepTest, AStoreWithoutKeyTwoSaysItWasNotSwept) {
  e2e::HostDir host;
  testkit::DataFileHeader header;
  header.AllocatedCount = 1;
  header.RecordLength = 2339;
  header.KeyCount = 1;
  Bytes data = testkit::MakeDataFile(header);
  testkit::PutRecord(data, 2339, 1, testkit::PatternRecord(2339, 1));
  std::vector<testkit::KeyFileHeader> keys(1);
  keys[0].PageLength = testkit::PageLengthFor(12);
  testkit::WriteHostFile(host.StorePath("ALLFILES.DAT"), data);
  testkit::WriteHostFile(host.StorePath("ALLFILES.IX"), testkit::MakeIndexFile(keys));
  testkit::WriteHostFile(host.RootPath("FILEAREA.DAT"), Bytes(303, 'a'));
  const auto before = host.Snapshot();

  e2e::ProgramRun run = e2e::RunProgramIn(host.Store());
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Stdout, "Sweep stopped early: engine error 10164 (no such key)\n" + Disclaimer);
  EXPECT_EQ(host.Snapshot(), before);
}

// Key 2's pages in the index file: its column follows key 1's in every row.
struct KeyTwoLayout {
  size_t Column = 0, RowLength = 0;
  int32_t RootPage = 0;
  size_t PageAt(int32_t page) const { return static_cast<size_t>(page) * RowLength + Column; }
};

KeyTwoLayout ReadLayout(const Bytes& index) {
  KeyTwoLayout layout;
  layout.Column = static_cast<size_t>(Le32(index, 12));
  layout.RowLength = layout.Column + static_cast<size_t>(Le32(index, layout.Column + 12));
  layout.RootPage = Le32(index, layout.Column + 16);
  return layout;
}

// One crafted index per kind of damage, all met after the root's last item: the entries
// before it are swept, the walk ends with a line naming the code, the store is closed, and
// the index file is not written.
TEST_F(SweepTest, ADamagedIndexStopsTheWalkWithItsCode) {
  enum class Damage {
    ItemCount63,
    LongKeyLengthByte,
    LinkToItsOwnPage,
    PagePastTheEnd,
    PagePastTheSignedRange,
    RecordNumberThatWraps,
    LinkBackToAnEarlierSubtree,
  };
  struct DamageCase {
    std::string Title;
    Damage Kind;
    std::string Line;
  };
  const DamageCase cases[] = {
      {"item count 63", Damage::ItemCount63,
       "Sweep stopped early: engine error 10260 (a damaged index page)\n"},
      {"key length byte 31", Damage::LongKeyLengthByte,
       "Sweep stopped early: engine error 10260 (a damaged index page)\n"},
      {"child link to its own page", Damage::LinkToItsOwnPage,
       "Sweep stopped early: engine error 10260 (a damaged index page)\n"},
      {"child page past the end of the file", Damage::PagePastTheEnd,
       "Sweep stopped early: engine error 10070 (the file ends early)\n"},
      {"child page whose place leaves the signed 32-bit range", Damage::PagePastTheSignedRange,
       "Sweep stopped early: engine error 10140 (a DOS error)\n"},
      // 1,836,256 * 2339 taken modulo 2^32 would be record 15 plus 403 bytes.
      {"record number whose place wraps", Damage::RecordNumberThatWraps,
       "Sweep stopped early: engine error 10140 (a DOS error)\n"},
      // The subtree after the root's last item is its first one again: its entries would be
      // handed out a second time.
      {"child link back to an earlier subtree", Damage::LinkBackToAnEarlierSubtree,
       "Sweep stopped early: engine error 10260 (a damaged index page)\n"},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.Title);
    std::vector<FileEntry> entries = GeneratedEntries(600);
    const std::vector<FileEntry> ordered = InKeyTwoOrder(entries);
    e2e::HostDir host;
    testkit::FileListStoreOptions storeOptions;
    storeOptions.ItemsPerPage = 10;
    testkit::WriteFileListStore(host.Store(), entries, storeOptions);

    // Damage the subtree after the root's last item: the walk gets as far as that item.
    Bytes index = testkit::ReadHostFile(host.StorePath("ALLFILES.IX"));
    KeyTwoLayout layout = ReadLayout(index);
    size_t root = layout.PageAt(layout.RootPage);
    uint16_t rootItems = Le16(index, root);
    ASSERT_GE(rootItems, 1);
    size_t lastItem = root + 6 + (rootItems - 1u) * 39u;
    int32_t lastRecNo = Le32(index, lastItem);
    int32_t lastChild = Le32(index, lastItem + 4);
    ASSERT_GT(lastChild, 0);
    // The first page whose item the walk hands out next: the leftmost leaf of that subtree.
    int32_t leaf = lastChild;
    while (Le32(index, layout.PageAt(leaf) + 2) != 0) leaf = Le32(index, layout.PageAt(leaf) + 2);
    switch (c.Kind) {
      case Damage::ItemCount63:
        testkit::PutLe16(index, layout.PageAt(leaf), 63);
        break;
      case Damage::LongKeyLengthByte:
        index[layout.PageAt(leaf) + 6 + 8] = 31;
        break;
      case Damage::LinkToItsOwnPage:
        testkit::PutLe32(index, layout.PageAt(leaf) + 2, leaf);
        break;
      case Damage::PagePastTheEnd:
        testkit::PutLe32(index, lastItem + 4, 100000);
        break;
      case Damage::PagePastTheSignedRange:
        testkit::PutLe32(index, lastItem + 4, 0x7FFFFFFF);
        break;
      case Damage::RecordNumberThatWraps:
        testkit::PutLe32(index, layout.PageAt(leaf) + 6, 1836256);
        break;
      case Damage::LinkBackToAnEarlierSubtree:
        testkit::PutLe32(index, lastItem + 4, Le32(index, root + 2));
        break;
    }
    testkit::WriteHostFile(host.StorePath("ALLFILES.IX"), index);
    const Bytes data = testkit::ReadHostFile(host.StorePath("ALLFILES.DAT"));
    size_t processed = 0;
    while (ordered[processed].RecNo != lastRecNo) ++processed;
    const Bytes expected = ExpectedDataFile(data, ordered, processed + 1);

    e2e::ProgramRun run = e2e::RunProgramIn(host.Store());
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Stdout, c.Line + Disclaimer);
    EXPECT_TRUE(testkit::ReadHostFile(host.StorePath("ALLFILES.DAT")) == expected);
    EXPECT_EQ(testkit::ReadHostFile(host.StorePath("ALLFILES.IX")), index);
  }
}

// A damaged save file names a page or a free slot far past what the store has: its replay is
// refused at every attempt to open, so the run gives up, and no file grows (a replay taken
// at its word would have made the index or the data file about 2 GB) or changes.
TEST_F(SweepTest, ADamagedSaveFileNeverGrowsAFile) {
  std::vector<FileEntry> entries = GeneratedEntries(100);
  for (bool pageImage : {true, false}) {
    SCOPED_TRACE(pageImage ? "page image near the top of the range" : "slot near 918,000");
    e2e::HostDir host;
    testkit::WriteFileListStore(host.Store(), entries);
    const Bytes index = testkit::ReadHostFile(host.StorePath("ALLFILES.IX"));
    const Bytes data = testkit::ReadHostFile(host.StorePath("ALLFILES.DAT"));
    Bytes block;
    if (pageImage) {
      KeyTwoLayout layout = ReadLayout(index);
      int32_t pageLength = Le32(index, layout.Column + 12);
      testkit::SavePageImage image;
      image.KeyNo = 2;
      image.KeyLength = (pageLength - 6) / 62 - 9;
      image.PageNo = static_cast<int32_t>((INT32_MAX - layout.Column - pageLength) /
                                          static_cast<int64_t>(layout.RowLength));
      image.Items = {{1, 0, "A"}};
      block = testkit::EncodePageImageBlock(image);
    } else {
      testkit::DataFileHeader header{Le32(data, 0),  Le32(data, 4), Le32(data, 8),
                                     Le32(data, 12), data[16],      0};
      header.FreeHead = 918000;
      block = testkit::EncodeDataHeaderBlock(header, 1);
    }
    testkit::WriteHostFile(host.StorePath("ALLFILES.DIA"),
                           testkit::MakeSaveFile({block, testkit::EncodeEndBlock()}));
    const auto before = host.Snapshot();

    e2e::ProgramRun run = e2e::RunProgramIn(host.Store());
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Stdout, "Files could not be opened. Program aborting. \n");
    EXPECT_EQ(host.Snapshot(), before);
  }
}

// The disk loses the write-back of the store's files at the replay's commits, five times in a
// row: each attempt to open fails instead of passing the replay off as done, so the run gives
// up and the save file stays whole for the next run, which replays it and sweeps.
TEST_F(SweepTest, AFailedCommitOfTheReplayKeepsTheSaveFileForTheNextRun) {
  if (const std::string why = testkit::PreloadUnavailableReason(); !why.empty())
    GTEST_SKIP() << why;
  std::vector<FileEntry> entries = GeneratedEntries(200);
  e2e::HostDir host;
  testkit::WriteFileListStore(host.Store(), entries);
  const Bytes data = testkit::ReadHostFile(host.StorePath("ALLFILES.DAT"));
  // A header block that sets the data file's header as it stands: the replay writes it back
  // and then commits the data file.
  testkit::DataFileHeader header{Le32(data, 0),  Le32(data, 4), Le32(data, 8),
                                 Le32(data, 12), data[16],      0};
  const Bytes save =
      testkit::MakeSaveFile({testkit::EncodeDataHeaderBlock(header), testkit::EncodeEndBlock()});
  testkit::WriteHostFile(host.StorePath("ALLFILES.DIA"), save);

  e2e::ProgramRun failing = e2e::RunProgramWithFailingFsyncIn(host.Store(), 5);
  EXPECT_EQ(failing.ExitCode, 0);
  EXPECT_EQ(failing.Stdout, "Files could not be opened. Program aborting. \n");
  EXPECT_EQ(testkit::ReadHostFile(host.StorePath("ALLFILES.DIA")), save);
  EXPECT_EQ(testkit::ReadHostFile(host.StorePath("ALLFILES.DAT")), data);

  e2e::ProgramRun next = e2e::RunProgramIn(host.Store());
  EXPECT_EQ(next.ExitCode, 0);
  EXPECT_EQ(next.Stdout, Disclaimer);
  EXPECT_FALSE(testkit::HostFileExists(host.StorePath("ALLFILES.DIA")));
  const std::vector<FileEntry> ordered = InKeyTwoOrder(entries);
  EXPECT_TRUE(testkit::ReadHostFile(host.StorePath("ALLFILES.DAT")) ==
              ExpectedDataFile(data, ordered, ordered.size()));
}

// Key 2 as eight full pages whose every child link names the next page: no page lies twice
// on one path, yet every item's subtree is page 8 again, so a walk that only followed the
// links would visit page 8 63^7 times and rewrite its records without end. The walk hands
// out page 8's entries and page 7's first, then refuses page 8's first entry again.
TEST_F(SweepTest, SharedChildLinksEndTheWalkAfterEachEntryOnce) {
  testkit::FileListOptions options;
  options.Seed = 77;
  options.EntryCount = 8 * 62;
  options.AreaCount = 1;
  options.RepeatNamePercent = 0;
  std::vector<FileEntry> entries = testkit::GenerateFileList(options);
  e2e::HostDir host;
  testkit::WriteFileListStore(host.Store(), entries);

  testkit::BuiltKey byName;  // key 1, not walked: empty
  byName.KeyLength = 12;
  byName.Header.PageLength = testkit::PageLengthFor(12);
  testkit::BuiltKey shared;
  shared.KeyLength = 30;
  shared.Header.PageLength = testkit::PageLengthFor(30);
  shared.Header.RootPage = 1;
  shared.Header.AllocatedCount = 8;
  // Page p's items: record numbers and texts in order within the page, page 8's first.
  shared.Pages = testkit::PagesLinkingOnlyToTheNext(8, [](int p, int i) {
    return testkit::PageItem{
        (8 - p) * 62 + i + 1, 0,
        std::string(1, static_cast<char>('a' + 8 - p)) + std::to_string(100 + i)};
  });
  const Bytes index = testkit::MakeBTreeIndex({byName, shared});
  testkit::WriteHostFile(host.StorePath("ALLFILES.IX"), index);
  const Bytes data = testkit::ReadHostFile(host.StorePath("ALLFILES.DAT"));
  std::vector<FileEntry> walked = entries;
  std::sort(walked.begin(), walked.end(),
            [](const FileEntry& a, const FileEntry& b) { return a.RecNo < b.RecNo; });

  e2e::ProgramRun run = e2e::RunProgramIn(host.Store());
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Stdout,
            "Sweep stopped early: engine error 10260 (a damaged index page)\n" + Disclaimer);
  EXPECT_TRUE(testkit::ReadHostFile(host.StorePath("ALLFILES.DAT")) ==
              ExpectedDataFile(data, walked, 63));
  EXPECT_EQ(testkit::ReadHostFile(host.StorePath("ALLFILES.IX")), index);
}

// A root page left without items (and no LeftChild) is an empty key: nothing is swept, no
// line beyond the disclaimer, no byte changed.
TEST_F(SweepTest, ARootWithoutItemsIsAnEmptyWalk) {
  std::vector<FileEntry> entries = GeneratedEntries(200);
  e2e::HostDir host;
  testkit::WriteFileListStore(host.Store(), entries);
  Bytes index = testkit::ReadHostFile(host.StorePath("ALLFILES.IX"));
  KeyTwoLayout layout = ReadLayout(index);
  testkit::PutLe16(index, layout.PageAt(layout.RootPage), 0);
  testkit::PutLe32(index, layout.PageAt(layout.RootPage) + 2, 0);
  testkit::WriteHostFile(host.StorePath("ALLFILES.IX"), index);
  const auto before = host.Snapshot();

  e2e::ProgramRun run = e2e::RunProgramIn(host.Store());
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Stdout, Disclaimer);
  EXPECT_EQ(host.Snapshot(), before);
}

}  // namespace
