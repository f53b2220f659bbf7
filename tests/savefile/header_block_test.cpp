// Header blocks: the image of the data file's or a key's header written back, with the
// free-chain link it may carry written into the slot it names first.
#include <gtest/gtest.h>

#include <climits>

#include "engine/engine_state.h"
#include "platform/base/little_endian.h"
#include "tests/savefile/replay_fixture.h"

using namespace offsweep;

namespace replaytest {
namespace {

using testkit::EncodeDataHeaderBlock;
using testkit::EncodeEndBlock;
using testkit::EncodeKeyHeaderBlock;
using testkit::MakeSaveFile;
using testkit::NoFreeLink;

class HeaderBlockTest : public ReplayTest {};

testkit::KeyFileHeader ChangedKeyHeader(const testkit::KeyFileHeader& old) {
  testkit::KeyFileHeader header = old;
  header.FreeHead = 3;
  header.FreeCount = 2;
  header.AllocatedCount = 9;
  header.RootPage = 8;
  header.AllowDuplicates = 1;
  header.KeyTrailer = 0xCAFEF00Du;
  return header;
}

// With -2 at offset 30 only the header is written; with a link, the link goes into the
// slot that the header's FreeHead names and then the header (in that order).
TEST_F(HeaderBlockTest, KeyHeaderWithAndWithoutLink) {
  const int k = 2;
  testkit::KeyFileHeader header = ChangedKeyHeader(store.Keys[k - 1]);
  const size_t headerAt = static_cast<size_t>(testkit::ColumnOffsetOf(store.Keys, k));
  const size_t slotAt = PagePosition(store, k, header.FreeHead);
  for (int32_t link : {NoFreeLink, int32_t{5}, int32_t{0}}) {
    SCOPED_TRACE(link);
    WriteStoreFiles();
    WriteSave(MakeSaveFile({EncodeKeyHeaderBlock(k, header, link), EncodeEndBlock()}));
    StartDosTrace();
    StoreHandle handle = Open();
    auto trace = TakeDosTrace();
    ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;

    Bytes expected = store.IndexBytes;
    testkit::PutBytes(expected, headerAt, testkit::EncodeKeyHeader(header));
    if (link != NoFreeLink) testkit::PutLe32(expected, slotAt, link);
    EXPECT_EQ(File("ALLFILES.IX"), expected);

    std::vector<int64_t> writesAt;
    for (const DosTraceEntry& e : trace) {
      if (e.Function == 0x40 && CallOn(e, "ALLFILES.IX")) writesAt.push_back(e.Position);
    }
    std::vector<int64_t> wanted;
    if (link != NoFreeLink) wanted.push_back(static_cast<int64_t>(slotAt));
    wanted.push_back(static_cast<int64_t>(headerAt));
    EXPECT_EQ(writesAt, wanted);
    CloseStore(handle);
  }
}

// Entry 0: the data file's header from the block (IndexInvalid always written as 0), the
// link into the named record first; the store then runs on the replayed counts.
TEST_F(HeaderBlockTest, DataHeaderWithLinkSetsRecordAndCounts) {
  testkit::DataFileHeader header = store.Data;
  header.FreeHead = 4;
  header.FreeCount = 3;
  header.AllocatedCount = 12;
  header.IndexInvalid = 1;
  WriteSave(MakeSaveFile({EncodeDataHeaderBlock(header, 6), EncodeEndBlock()}));
  StoreHandle handle = Open();
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  EXPECT_EQ(LiveRecordCount(handle), 12 - 3);

  Bytes expected = store.DataBytes;
  header.IndexInvalid = 0;
  testkit::PutBytes(expected, 0, testkit::EncodeDataHeader(header));
  testkit::PutLe32(expected, 4 * RecordLength, 6);
  EXPECT_EQ(File("ALLFILES.DAT"), expected);
  EXPECT_EQ(File("ALLFILES.IX"), store.IndexBytes);
  CloseStore(handle);
  EXPECT_EQ(File("ALLFILES.DAT"), expected);
}

// The last slot a header block counts as handed out may lie past the file's end (a record
// its writer added): the link is written there.
TEST_F(HeaderBlockTest, TheLastSlotTheBlockCountsIsReleasedWhereItFalls) {
  testkit::DataFileHeader header = store.Data;
  header.AllocatedCount = RecordCount + 1;
  header.FreeHead = RecordCount + 1;
  WriteSave(MakeSaveFile({EncodeDataHeaderBlock(header, 6), EncodeEndBlock()}));
  StoreHandle handle = Open();
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  const Bytes data = File("ALLFILES.DAT");
  ASSERT_EQ(data.size(), static_cast<size_t>((RecordCount + 1) * RecordLength + 4));
  EXPECT_EQ(LoadLe32(&data[(RecordCount + 1) * RecordLength]), 6);
  CloseStore(handle);
}

// A header image may not change what the open store's layout rests on (the key count that
// sizes its key table, a key's page length, a record length that holds the header), nor
// name an entry the store lacks or a free slot that is no slot, or none of the slots it
// counts as handed out: such a block is a damaged save file, and nothing is written.
TEST_F(HeaderBlockTest, BlocksTheStoreCannotTakeFailAndWriteNothing) {
  const int32_t row = RowLength(store);
  auto dataWith = [&](auto change, int32_t link = NoFreeLink) {
    testkit::DataFileHeader header = store.Data;
    change(header);
    return EncodeDataHeaderBlock(header, link);
  };
  auto keyWith = [&](uint16_t k, auto change, int32_t link = NoFreeLink) {
    testkit::KeyFileHeader header = store.Keys[(k - 1) % KeyCount];
    change(header);
    return EncodeKeyHeaderBlock(k, header, link);
  };
  auto same = [](auto&) {};
  struct Case {
    const char* What;
    Bytes Block;
  };
  const Case cases[] = {
      {"key above KeyCount", keyWith(KeyCount + 1, same)},
      {"key 0xFFFF", keyWith(0xFFFF, same)},
      {"more keys", dataWith([](auto& h) { h.KeyCount = KeyCount + 1; })},
      {"fewer keys", dataWith([](auto& h) { h.KeyCount = KeyCount - 1; })},
      {"key count 0xFF", dataWith([](auto& h) { h.KeyCount = 0xFF; })},
      {"record length 20", dataWith([](auto& h) { h.RecordLength = 20; })},
      {"record length negative", dataWith([](auto& h) { h.RecordLength = -64; })},
      {"key page length of another key length",
       keyWith(3, [](auto& h) { h.PageLength = testkit::PageLengthFor(29); })},
      {"key page length beyond a frame", keyWith(1, [](auto& h) { h.PageLength = 100000; })},
      {"data link into slot 0", dataWith([](auto& h) { h.FreeHead = 0; }, 1)},
      {"data link into slot -3", dataWith([](auto& h) { h.FreeHead = -3; }, 1)},
      {"data link past the 32-bit range",
       dataWith([](auto& h) { h.FreeHead = INT32_MAX / RecordLength + 1; }, 1)},
      {"key link into page 0", keyWith(
                                   2, [](auto& h) { h.FreeHead = 0; }, 1)},
      {"key link past the 32-bit range",
       keyWith(
           2, [&](auto& h) { h.FreeHead = INT32_MAX / row + 1; }, 1)},
      // A slot the block does not count as handed out: writing its link would grow the file.
      {"data link past its own AllocatedCount",
       dataWith([](auto& h) { h.FreeHead = h.AllocatedCount + 1; }, 1)},
      {"data link near record 918,000", dataWith([](auto& h) { h.FreeHead = 918000; }, 1)},
      {"data link with AllocatedCount 0", dataWith(
                                              [](auto& h) {
                                                h.AllocatedCount = 0;
                                                h.FreeHead = 1;
                                              },
                                              1)},
      {"key link past its own AllocatedCount",
       keyWith(
           2, [](auto& h) { h.FreeHead = h.AllocatedCount + 1; }, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ExpectRefusedUntouched(MakeSaveFile({c.Block, EncodeEndBlock()}));
  }
}

}  // namespace
}  // namespace replaytest
