// A store opened with SaveMode: its save file, replayed or new, stays open for the store's
// life, and a page whose change the save file logged is written only after the save file
// has reached the disk.
#include <gtest/gtest.h>

#include <functional>

#include "engine/engine_state.h"
#include "engine/pagebuffer/pagebuffer.h"
#include "tests/savefile/replay_fixture.h"

using namespace offsweep;

namespace replaytest {
namespace {

using testkit::EncodeEndBlock;
using testkit::EncodePageImageBlock;
using testkit::MakeSaveFile;

class SaveModeTest : public ReplayTest {
 protected:
  // A changed page whose change the save file has logged, and another slot's logged change
  // that the same flush covers.
  uint8_t* PutLoggedPage(StoreHandle handle, const Bytes& page) {
    uint8_t* frame = PutChangedPageInHeadSlot(handle, 4, page);
    Engine.RingHead->Logged = true;
    Engine.RingHead->Next->Logged = true;
    return frame;
  }
};

TEST_F(SaveModeTest, ReplayedSaveFileStaysOpenUntilClose) {
  SavePageImage image = MakeImage(2, 2, 6, 1);
  WriteSave(MakeSaveFile({EncodePageImageBlock(image), EncodeEndBlock()}));
  StoreHandle handle = Open(false, true);
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  EXPECT_EQ(OpenDosHandleCount(), 3);
  EXPECT_EQ(File("ALLFILES.DIA").size(), 1u);
  Bytes expected = store.IndexBytes;
  ApplyPageImage(expected, store, image);
  EXPECT_EQ(File("ALLFILES.IX"), expected);
  CloseStore(handle);
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  EXPECT_EQ(OpenDosHandleCount(), 0);
  EXPECT_EQ(File("ALLFILES.DIA").size(), 1u);
}

TEST_F(SaveModeTest, LoggedPageWaitsForTheSaveFileFlush) {
  StoreHandle handle = Open(false, true);
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  Bytes page = testkit::PackIndexPage(30, 0, {{7, 0, "LOGGED"}});
  uint8_t* frame = PutLoggedPage(handle, page);

  StartDosTrace();
  EXPECT_TRUE(WritePage(frame, true));
  auto trace = TakeDosTrace();
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  size_t flush = trace.size();
  size_t write = trace.size();
  for (size_t i = 0; i < trace.size(); ++i) {
    if (trace[i].Function == 0x68 && CallOn(trace[i], "ALLFILES.DIA") && flush == trace.size())
      flush = i;
    if (trace[i].Function == 0x40 && CallOn(trace[i], "ALLFILES.IX") && write == trace.size())
      write = i;
  }
  ASSERT_LT(write, trace.size());
  EXPECT_LT(flush, write);
  PageSlot* slot = Engine.RingHead;
  for (uint16_t n = 0; n < Engine.SlotCount; ++n, slot = slot->Next) EXPECT_FALSE(slot->Logged);
  Bytes expected = store.IndexBytes;
  testkit::PutBytes(expected, PagePosition(store, 3, 4), testkit::CutShort(page, 6 + 39));
  EXPECT_EQ(File("ALLFILES.IX"), expected);
  Engine.RingHead->Owner = nullptr;
  CloseStore(handle);
}

// A save file that cannot be flushed keeps the logged page from the index file.
TEST_F(SaveModeTest, FailedSaveFileFlushWritesNoPage) {
  Engine.UseCommitFile = false;
  StoreHandle handle = Open(false, true);
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  uint8_t* frame = PutLoggedPage(handle, testkit::PackIndexPage(30, 0, {{7, 0, "LOGGED"}}));
  // The duplicate meets a drive that is not ready; the close-and-reopen fallback reports it.
  ArmDosFault({1, 0x45, DosFaultKind::CriticalError, 2});
  EXPECT_FALSE(WritePage(frame, true));
  EXPECT_FALSE(Outcome.LastOk);
  EXPECT_EQ(Outcome.LastResult, ResultDriveNotReady);
  EXPECT_TRUE(Engine.RingHead->Logged);
  EXPECT_EQ(File("ALLFILES.IX"), store.IndexBytes);
  Engine.RingHead->Owner = nullptr;
  Engine.RingHead->Dirty = false;
  CloseStore(handle);
}

}  // namespace
}  // namespace replaytest
