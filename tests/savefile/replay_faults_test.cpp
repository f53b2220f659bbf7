// Every DOS call of an open that replays a save file failed in turn, and every heap-room
// test: the open reports the failure, holds nothing afterwards, and a later open without the
// fault brings the store to exactly the bytes of an undisturbed replay.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "engine/engine_state.h"
#include "platform/dos/dos_functions.h"
#include "platform/runtime/heap.h"
#include "tests/savefile/replay_fixture.h"

using namespace offsweep;

namespace replaytest {
namespace {

using testkit::EncodeDataHeaderBlock;
using testkit::EncodeEndBlock;
using testkit::EncodeKeyHeaderBlock;
using testkit::EncodePageImageBlock;
using testkit::MakeSaveFile;

class ReplayFaultTest : public ReplayTest {
 protected:
  Bytes SaveWithEveryKind() {
    testkit::KeyFileHeader key = store.Keys[1];
    key.FreeHead = 2;
    key.FreeCount = 1;
    testkit::DataFileHeader data = store.Data;
    data.FreeHead = 3;
    data.FreeCount = 2;
    return MakeSaveFile({EncodePageImageBlock(MakeImage(1, 2, 5, 1)),
                         EncodePageImageBlock(MakeImage(3, 1, 62, 2)),
                         EncodeKeyHeaderBlock(2, key, 0), EncodeDataHeaderBlock(data, 6),
                         EncodePageImageBlock(MakeImage(2, 3, 7, 3)), EncodeEndBlock()});
  }

  struct StoreFiles {
    Bytes Data;
    Bytes Index;
  };
  StoreFiles Files() { return {File("ALLFILES.DAT"), File("ALLFILES.IX")}; }
};

TEST_F(ReplayFaultTest, EveryDosCallFailedInTurn) {
  const Bytes save = SaveWithEveryKind();
  WriteSave(save);
  StartDosTrace();
  StoreHandle handle = Open();
  auto trace = TakeDosTrace();
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  const StoreFiles undisturbed = Files();
  CloseStore(handle);
  ASSERT_FALSE(Exists("ALLFILES.DIA"));

  // The replay's calls that precede the emptying: their failures are reported as 10180.
  size_t replayFrom = 0;
  size_t emptyFrom = 0;
  for (size_t i = 0; i < trace.size(); ++i) {
    const DosTraceEntry& e = trace[i];
    if (!CallOn(e, "ALLFILES.DIA")) continue;
    // The seek past the header byte before the first block's tag is read, and the seek back
    // to offset 1 before the cut.
    if (e.Function == 0x3F && replayFrom == 0) replayFrom = i - 1;
    if (e.Function == 0x40 && e.Count == 0) emptyFrom = i - 1;
  }
  ASSERT_GT(emptyFrom, replayFrom);
  ASSERT_EQ(trace[replayFrom].Function, 0x42);

  const DosFault kinds[] = {
      {1, 0, DosFaultKind::DosError, 5},
      {1, 0, DosFaultKind::DosError, 6},
      {1, 0, DosFaultKind::CriticalError, 2},   // drive not ready
      {1, 0, DosFaultKind::CriticalError, 10},  // write fault
  };
  for (const DosFault& kind : kinds) {
    for (size_t n = 1; n <= trace.size(); ++n) {
      SCOPED_TRACE(testing::Message()
                   << "kind " << static_cast<int>(kind.Kind) << " code " << kind.Code << " call "
                   << n << " (function 0x" << std::hex << int{trace[n - 1].Function} << ")");
      WriteStoreFiles();
      WriteSave(save);
      uint32_t heapBefore = HeapFreeTotal();
      DosFault fault = kind;
      fault.AtCall = n;
      ArmDosFault(fault);
      handle = Open();
      DisarmDosFault();
      if (Outcome.LastOk) {
        CloseStore(handle);
      } else {
        EXPECT_EQ(handle, nullptr);
        ExpectNothingHeld(heapBefore);
        // A failed commit of the data or index file is a failed replay like any other
        // failure before the emptying: the save file stays for the next open.
        if (n - 1 >= replayFrom && n - 1 < emptyFrom) {
          EXPECT_EQ(Outcome.LastResult, ResultReplayFailed);
        }
        handle = Open();
        ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
        CloseStore(handle);
      }
      StoreFiles now = Files();
      EXPECT_EQ(now.Data, undisturbed.Data);
      EXPECT_EQ(now.Index, undisturbed.Index);
      EXPECT_FALSE(Exists("ALLFILES.DIA"));
    }
  }
}

// A commit of the data or index file that fails after the replay's writes (a lost write-back
// that a second attempt would hide) fails the replay and the open; the save file keeps every
// block, and the next open replays it to the same bytes.
TEST_F(ReplayFaultTest, AFailedCommitAfterTheReplayKeepsTheSaveFile) {
  const Bytes save = SaveWithEveryKind();
  WriteSave(save);
  StoreHandle handle = Open();
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  const StoreFiles undisturbed = Files();
  CloseStore(handle);

  struct Case {
    const char* What;
    uint64_t AtCommit;  // the data file's commit comes first, then the index file's
    DosFaultKind Kind;
    uint16_t Code;
  } const cases[] = {
      {"data file, DOS error", 1, DosFaultKind::DosError, 5},
      {"index file, DOS error", 2, DosFaultKind::DosError, 5},
      {"data file, write fault", 1, DosFaultKind::CriticalError, 10},
      {"index file, drive not ready", 2, DosFaultKind::CriticalError, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    WriteStoreFiles();
    WriteSave(save);
    const uint32_t heapBefore = HeapFreeTotal();
    ArmDosFault({c.AtCommit, DosCommit, c.Kind, c.Code});
    StartDosTrace();
    handle = Open();
    const auto trace = TakeDosTrace();
    EXPECT_TRUE(DosFaultFired());
    DisarmDosFault();
    EXPECT_EQ(Outcome.LastResult, ResultReplayFailed);
    EXPECT_EQ(handle, nullptr);
    EXPECT_FALSE(Engine.DriveNotReady);
    ExpectNothingHeld(heapBefore);
    EXPECT_EQ(File("ALLFILES.DIA"), save);
    for (const DosTraceEntry& e : trace) {
      EXPECT_FALSE(e.Function == DosDuplicate) << "no duplicate-and-close stands in for it";
    }

    handle = Open();
    ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
    CloseStore(handle);
    EXPECT_EQ(Files().Data, undisturbed.Data);
    EXPECT_EQ(Files().Index, undisturbed.Index);
    EXPECT_FALSE(Exists("ALLFILES.DIA"));
  }
}

// A read of the save file that comes back short with bytes still behind it is not a save
// file cut short: the replay fails and the save file keeps every block, where emptying it
// would lose the blocks not read. The next open replays it to the same bytes.
TEST_F(ReplayFaultTest, AShortReadBeforeTheEndKeepsTheSaveFile) {
  const Bytes save = SaveWithEveryKind();
  WriteSave(save);
  StartDosTrace();
  StoreHandle handle = Open();
  const auto trace = TakeDosTrace();
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  const StoreFiles undisturbed = Files();
  CloseStore(handle);

  std::vector<DosTraceEntry> reads;
  for (const DosTraceEntry& e : trace) {
    if (e.Function == DosRead) reads.push_back(e);
  }
  int saveFileReads = 0;
  for (uint64_t n = 1; n <= reads.size(); ++n) {
    const bool onSaveFile = CallOn(reads[n - 1], "ALLFILES.DIA");
    saveFileReads += onSaveFile ? 1 : 0;
    for (uint16_t moved : {uint16_t{0}, uint16_t{1}}) {
      SCOPED_TRACE(testing::Message() << "read " << n << " on " << reads[n - 1].Name << ", "
                                      << moved << " bytes moved");
      WriteStoreFiles();
      WriteSave(save);
      const uint32_t heapBefore = HeapFreeTotal();
      ArmDosFault({n, DosRead, DosFaultKind::ShortCount, moved});
      handle = Open();
      EXPECT_TRUE(DosFaultFired());
      DisarmDosFault();
      EXPECT_FALSE(Outcome.LastOk);
      if (onSaveFile) {
        EXPECT_EQ(Outcome.LastResult, ResultReplayFailed);
        EXPECT_EQ(File("ALLFILES.DIA"), save);
      }
      ExpectNothingHeld(heapBefore);
      handle = Open();
      ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
      CloseStore(handle);
      EXPECT_EQ(Files().Data, undisturbed.Data);
      EXPECT_EQ(Files().Index, undisturbed.Index);
      EXPECT_FALSE(Exists("ALLFILES.DIA"));
    }
  }
  EXPECT_GT(saveFileReads, 6) << "every block has its reads";
}

// The open takes all its memory before the replay: a heap-room test that fails ends the
// open before anything of the save file is applied, and leaves it to the next open.
TEST_F(ReplayFaultTest, EveryHeapRoomTestFailedInTurn) {
  const Bytes save = SaveWithEveryKind();
  WriteSave(save);
  uint64_t testsBefore = HeapRoomTestCount();
  StoreHandle handle = Open();
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  uint64_t roomTests = HeapRoomTestCount() - testsBefore;
  const StoreFiles undisturbed = Files();
  CloseStore(handle);
  ASSERT_GT(roomTests, 0u);

  for (uint64_t n = 1; n <= roomTests; ++n) {
    SCOPED_TRACE(n);
    WriteStoreFiles();
    WriteSave(save);
    auto before = testkit::SnapshotDirectory(env.Dir());
    uint32_t heapBefore = HeapFreeTotal();
    ArmHeapRoomFailure(n);
    handle = Open();
    DisarmHeapRoomFailure();
    EXPECT_FALSE(Outcome.LastOk);
    EXPECT_TRUE(Outcome.LastResult == ResultNoRoomForStore ||
                Outcome.LastResult == ResultNoRoomForKeyTable)
        << Outcome.LastResult;
    ExpectNothingHeld(heapBefore);
    EXPECT_EQ(testkit::SnapshotDirectory(env.Dir()), before);
    handle = Open();
    ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
    CloseStore(handle);
    EXPECT_EQ(Files().Data, undisturbed.Data);
    EXPECT_EQ(Files().Index, undisturbed.Index);
  }
}

}  // namespace
}  // namespace replaytest
