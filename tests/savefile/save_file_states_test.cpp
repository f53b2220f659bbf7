// How the save file found at open decides what is replayed, and what is left of it after.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/engine_state.h"
#include "platform/runtime/heap.h"
#include "tests/savefile/replay_fixture.h"

using namespace offsweep;

namespace replaytest {
namespace {

using testkit::EncodeEndBlock;
using testkit::EncodePageImageBlock;
using testkit::MakeSaveFile;

// Writes (calls 40h) that went to `name`.
int WritesTo(const std::vector<DosTraceEntry>& trace, const std::string& name) {
  return static_cast<int>(std::count_if(trace.begin(), trace.end(), [&](const DosTraceEntry& e) {
    return e.Function == 0x40 && CallOn(e, name);
  }));
}

class SaveFileStateTest : public ReplayTest {};

TEST_F(SaveFileStateTest, NothingToReplayLeavesStoreAloneAndRemovesSaveFile) {
  struct Case {
    const char* What;
    Bytes Save;
  };
  const Case cases[] = {
      {"one byte", Bytes{0x77}},
      {"closed, zeros after", testkit::MakeClosedSaveFile(KeyCount, 0x00)},
      {"closed, a page tag after", testkit::MakeClosedSaveFile(KeyCount, 0x01)},
      {"closed, 0xFF after", testkit::MakeClosedSaveFile(KeyCount, 0xFF)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    WriteStoreFiles();
    WriteSave(c.Save);
    StartDosTrace();
    StoreHandle handle = Open();
    auto trace = TakeDosTrace();
    ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
    EXPECT_EQ(WritesTo(trace, "ALLFILES.DIA"), 0);
    EXPECT_EQ(WritesTo(trace, "ALLFILES.DAT"), 0);
    EXPECT_EQ(WritesTo(trace, "ALLFILES.IX"), 0);
    EXPECT_FALSE(Exists("ALLFILES.DIA"));
    CloseStore(handle);
    ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  }
}

// A file that merely looks closed (the closed length but another value at offset 1, or the
// end tag at offset 1 but another length) is pending and is replayed.
TEST_F(SaveFileStateTest, AlmostClosedFilesArePending) {
  Bytes wrongTagAtClosedLength = testkit::MakeClosedSaveFile(KeyCount);
  wrongTagAtClosedLength[1] = 0xD1;  // 2001: a bad tag
  struct Case {
    const char* What;
    Bytes Save;
    uint16_t Result;
  };
  const Case cases[] = {
      {"end tag, then more", MakeSaveFile({EncodeEndBlock(), Bytes{0, 0, 0}}), ResultOk},
      {"end tag alone, shorter than closed", MakeSaveFile({EncodeEndBlock()}), ResultOk},
      {"closed length, other tag", wrongTagAtClosedLength, ResultReplayFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    WriteSave(c.Save);
    StartDosTrace();
    StoreHandle handle = Open(false, true);
    auto trace = TakeDosTrace();
    EXPECT_EQ(Outcome.LastResult, c.Result);
    // Only a replay that ends writes to the save file: the cut back to its header byte. One
    // that fails leaves it as it was for the next open.
    EXPECT_EQ(WritesTo(trace, "ALLFILES.DIA"), Outcome.LastOk ? 1 : 0);
    if (Outcome.LastOk) {
      EXPECT_EQ(File("ALLFILES.DIA").size(), 1u);
      CloseStore(handle);
    } else {
      EXPECT_EQ(File("ALLFILES.DIA"), c.Save);
    }
  }
}

// A save file cut short anywhere is a writer that stopped: the whole blocks before the cut
// are applied, the open succeeds, the save file ends as its header byte, and the header and
// flush writes that follow an end block are not made.
TEST_F(SaveFileStateTest, CutShortAppliesWholeBlocksAndEmpties) {
  SavePageImage first = MakeImage(2, 1, 3, 10);
  SavePageImage second = MakeImage(3, 3, 5, 11);
  testkit::KeyFileHeader header = store.Keys[0];
  header.RootPage = 4;
  std::vector<Bytes> blocks = {EncodePageImageBlock(first), EncodePageImageBlock(second),
                               testkit::EncodeKeyHeaderBlock(1, header), EncodeEndBlock()};
  Bytes full = MakeSaveFile(blocks);
  size_t secondAt = testkit::BlockOffset(blocks, 1);
  size_t headerAt = testkit::BlockOffset(blocks, 2);
  size_t endAt = testkit::BlockOffset(blocks, 3);
  const size_t cuts[] = {
      secondAt,       // just after a whole block
      secondAt + 1,   // inside the tag
      secondAt + 3,   // inside the key number
      secondAt + 40,  // inside the items
      headerAt - 2,   // inside the trailing LeftChild
      headerAt + 20,  // inside a header block
      endAt,          // every block, no end block
  };
  for (size_t cut : cuts) {
    SCOPED_TRACE(cut);
    WriteStoreFiles();
    WriteSave(testkit::CutShort(full, cut));
    StartDosTrace();
    StoreHandle handle = Open(false, true);
    auto trace = TakeDosTrace();
    ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
    EXPECT_EQ(File("ALLFILES.DIA").size(), 1u);
    EXPECT_EQ(WritesTo(trace, "ALLFILES.DAT"), 0);
    Bytes expected = store.IndexBytes;
    ApplyPageImage(expected, store, first);
    if (cut >= headerAt) ApplyPageImage(expected, store, second);
    if (cut >= endAt) {
      testkit::PutBytes(expected, 0, testkit::EncodeKeyHeader(header));
    }
    EXPECT_EQ(File("ALLFILES.IX"), expected);
    CloseStore(handle);
  }
}

// A bad tag after good blocks: those stay applied, the open fails with 10180 and releases
// everything, and the save file keeps its blocks, so the next open replays it from the start.
TEST_F(SaveFileStateTest, BadTagFailsKeepsBlocksAndReplaysAgain) {
  SavePageImage image = MakeImage(2, 4, 2, 20);
  for (uint16_t tag :
       {uint16_t{0}, uint16_t{63}, uint16_t{999}, uint16_t{1001}, uint16_t{0xFFFF}}) {
    SCOPED_TRACE(tag);
    WriteStoreFiles();
    Bytes save =
        MakeSaveFile({EncodePageImageBlock(image), testkit::EncodeTag(tag), EncodeEndBlock()});
    WriteSave(save);
    Bytes applied = store.IndexBytes;
    ApplyPageImage(applied, store, image);

    uint32_t heapBefore = HeapFreeTotal();
    StoreHandle handle = Open();
    EXPECT_FALSE(Outcome.LastOk);
    EXPECT_EQ(Outcome.LastResult, ResultReplayFailed);
    EXPECT_EQ(handle, nullptr);
    ExpectNothingHeld(heapBefore);
    EXPECT_EQ(File("ALLFILES.IX"), applied);
    EXPECT_EQ(File("ALLFILES.DAT"), store.DataBytes);
    EXPECT_EQ(File("ALLFILES.DIA"), save);

    // Undo the page on disk: the next open writes it again before it meets the bad tag.
    WriteStoreFiles();
    Open();
    EXPECT_EQ(Outcome.LastResult, ResultReplayFailed);
    EXPECT_EQ(File("ALLFILES.IX"), applied);
  }
}

TEST_F(SaveFileStateTest, PendingOnReadOnlyOpenTouchesNothing) {
  WriteSave(MakeSaveFile({EncodePageImageBlock(MakeImage(1, 1, 2, 5)), EncodeEndBlock()}, 0x33));
  auto before = testkit::SnapshotDirectory(env.Dir());
  uint32_t heapBefore = HeapFreeTotal();
  for (bool force : {false, true}) {
    StoreHandle handle = nullptr;
    OpenStore(handle, "ALLFILES", !force, force, true, false);
    EXPECT_FALSE(Outcome.LastOk);
    EXPECT_EQ(Outcome.LastResult, ResultSaveFilePending);
    EXPECT_EQ(handle, nullptr);
    ExpectNothingHeld(heapBefore);
    EXPECT_EQ(testkit::SnapshotDirectory(env.Dir()), before);
  }
}

}  // namespace
}  // namespace replaytest
