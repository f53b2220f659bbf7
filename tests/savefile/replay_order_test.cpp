// The order of the durable writes at the end of a replay, as the emulated DOS sees them: the
// data file's header and its flush, and the index file's flush, come before the save file
// is cut back to its header byte, so that a crash in between leaves a save file that is
// replayed again rather than a store whose last images are lost.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "engine/engine_state.h"
#include "platform/dos/dos_functions.h"
#include "tests/savefile/replay_fixture.h"

using namespace offsweep;

namespace replaytest {
namespace {

using testkit::EncodeEndBlock;
using testkit::EncodePageImageBlock;
using testkit::MakeSaveFile;

constexpr size_t NotFound = static_cast<size_t>(-1);

size_t Find(const std::vector<DosTraceEntry>& trace, size_t from,
            const std::function<bool(const DosTraceEntry&)>& match) {
  for (size_t i = from; i < trace.size(); ++i) {
    if (match(trace[i])) return i;
  }
  return NotFound;
}

// The call that makes `name` durable from `from` on: a commit, or the close of a duplicate
// handle right after the duplicate was made.
size_t FindFlush(const std::vector<DosTraceEntry>& trace, size_t from, const std::string& name) {
  for (size_t i = from; i < trace.size(); ++i) {
    if (!CallOn(trace[i], name)) continue;
    if (trace[i].Function == DosCommit && !trace[i].Failed) return i;
    if (trace[i].Function == DosDuplicate && !trace[i].Failed && i + 1 < trace.size() &&
        trace[i + 1].Function == DosClose) {
      return i + 1;
    }
  }
  return NotFound;
}

class ReplayOrderTest : public ReplayTest {};

TEST_F(ReplayOrderTest, HeaderAndFlushesComeBeforeTheSaveFileIsCut) {
  struct Case {
    const char* What;
    bool Commit;    // the DOS commit call, or a duplicate handle closed
    bool SaveMode;  // a store with SaveMode leaves the data file's header alone
  };
  const Case cases[] = {
      {"commit", true, false},
      {"duplicate and close", false, false},
      {"commit, SaveMode", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Engine.UseCommitFile = c.Commit;
    WriteStoreFiles();
    WriteSave(MakeSaveFile({EncodePageImageBlock(MakeImage(2, 2, 4, 1)), EncodeEndBlock()}));
    StartDosTrace();
    StoreHandle handle = Open(false, c.SaveMode);
    auto trace = TakeDosTrace();
    ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;

    size_t page = Find(trace, 0, [](const DosTraceEntry& e) {
      return e.Function == DosWrite && CallOn(e, "ALLFILES.IX");
    });
    size_t header = Find(trace, 0, [](const DosTraceEntry& e) {
      return e.Function == DosWrite && CallOn(e, "ALLFILES.DAT") && e.Position == 0 &&
             e.Count == 21;
    });
    size_t cut = Find(trace, 0, [](const DosTraceEntry& e) {
      return e.Function == DosWrite && CallOn(e, "ALLFILES.DIA") && e.Count == 0;
    });
    ASSERT_NE(page, NotFound);
    ASSERT_NE(cut, NotFound);
    EXPECT_EQ(trace[cut].Position, 1);
    size_t indexFlush = FindFlush(trace, page, "ALLFILES.IX");
    EXPECT_LT(indexFlush, cut);
    if (c.SaveMode) {
      EXPECT_EQ(header, NotFound);
      EXPECT_EQ(FindFlush(trace, 0, "ALLFILES.DAT"), NotFound);
    } else {
      ASSERT_NE(header, NotFound);
      size_t dataFlush = FindFlush(trace, header, "ALLFILES.DAT");
      EXPECT_LT(header, dataFlush);
      EXPECT_LT(dataFlush, indexFlush);
    }
    EXPECT_NE(FindFlush(trace, cut, "ALLFILES.DIA"), NotFound);
    CloseStore(handle);
  }
}

// When the save file cannot be flushed in place (no commit, no spare handle for a
// duplicate) it is closed and reopened, and a store that keeps it open goes on at its end.
TEST_F(ReplayOrderTest, ReopenedSaveFileIsPositionedAtItsEnd) {
  Engine.UseCommitFile = false;
  WriteSave(MakeSaveFile({EncodePageImageBlock(MakeImage(1, 1, 2, 2)), EncodeEndBlock()}));
  // The second duplicate of the open: index file, save file (with SaveMode the data file's
  // header is not written, nor the data file flushed).
  ArmDosFault({2, DosDuplicate, DosFaultKind::DosError, 4});
  StartDosTrace();
  StoreHandle handle = Open(false, true);
  auto trace = TakeDosTrace();
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  ASSERT_TRUE(DosFaultFired());
  size_t reopen = Find(trace, 0, [](const DosTraceEntry& e) {
    return e.Function == 0x3D && CallOn(e, "ALLFILES.DIA") && !e.Failed;
  });
  reopen = Find(trace, reopen + 1, [](const DosTraceEntry& e) {
    return e.Function == 0x3D && CallOn(e, "ALLFILES.DIA") && !e.Failed;
  });
  ASSERT_NE(reopen, NotFound);
  size_t toEnd = Find(trace, reopen, [](const DosTraceEntry& e) {
    return e.Function == 0x42 && e.SubFunction == 2 && CallOn(e, "ALLFILES.DIA");
  });
  EXPECT_NE(toEnd, NotFound);
  EXPECT_EQ(File("ALLFILES.DIA").size(), 1u);
  EXPECT_EQ(OpenDosHandleCount(), 3);
  CloseStore(handle);
  EXPECT_EQ(OpenDosHandleCount(), 0);
}

// A store without keys has no index file: the data file's header is written back and
// flushed, and nothing is asked of an index file.
TEST_F(ReplayOrderTest, StoreWithoutKeysFlushesOnlyTheDataFile) {
  testkit::DataFileHeader data = store.Data;
  data.KeyCount = 0;
  testkit::WriteHostFile(env.Path("ALLFILES.DAT"), testkit::MakeDataFile(data));
  std::remove(env.Path("ALLFILES.IX").c_str());
  data.AllocatedCount = 30;
  WriteSave(MakeSaveFile({testkit::EncodeDataHeaderBlock(data), EncodeEndBlock()}));
  StartDosTrace();
  StoreHandle handle = Open();
  auto trace = TakeDosTrace();
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  EXPECT_EQ(LiveRecordCount(handle), 30 - data.FreeCount);
  size_t cut = Find(trace, 0, [](const DosTraceEntry& e) {
    return e.Function == DosWrite && CallOn(e, "ALLFILES.DIA") && e.Count == 0;
  });
  EXPECT_LT(FindFlush(trace, 0, "ALLFILES.DAT"), cut);
  EXPECT_EQ(Find(trace, 0, [](const DosTraceEntry& e) { return CallOn(e, "ALLFILES.IX"); }),
            NotFound);
  EXPECT_EQ(File("ALLFILES.DAT"), testkit::MakeDataFile(data));
  EXPECT_FALSE(Exists("ALLFILES.DIA"));
  CloseStore(handle);
}

}  // namespace
}  // namespace replaytest
