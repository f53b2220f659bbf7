// A replay whose page frames lie in expanded memory: the images go through the mapped head
// frame, and the caller's EMS mapping is saved once and given back as it was.
#include <gtest/gtest.h>

#include "ems/ems_driver.h"
#include "ems/ems_heap.h"
#include "engine/engine_state.h"
#include "engine/pagebuffer/pagebuffer.h"
#include "engine/savefile/savefile.h"
#include "platform/ems_manager/ems_manager.h"
#include "platform/machine/real_memory.h"
#include "tests/savefile/replay_fixture.h"

using namespace offsweep;

namespace replaytest {
namespace {

using testkit::EncodeEndBlock;
using testkit::EncodePageImageBlock;
using testkit::MakeSaveFile;

constexpr uint16_t FrameSegment = 0xE000;
constexpr size_t PageFrameBytes = 4 * 16384;

class EmsReplayTest : public ReplayTest {
 protected:
  // The caller owns one EMS page and shows it in physical page 0; the EMS heap takes the
  // rest, and every frame of the page buffer lies in expanded memory.
  void StartPageBuffer() override {
    EmsManagerSettings settings;
    InstallEmsManager(settings);
    callerHandle_ = EmsAllocate(1);
    ASSERT_NE(callerHandle_, 0xFFFF);
    Registers regs;
    ClearRegisters(regs);
    SetLowByte(regs.AX, 0);
    regs.BX = 0;
    regs.DX = callerHandle_;
    ASSERT_EQ(EmsCall(0x44, regs), 0);
    const char marker[] = "the caller's own page";
    std::copy(std::begin(marker), std::end(marker), RealAddress(FrameSegment, 0, sizeof marker));

    StartEmsHeap();
    ASSERT_TRUE(EmsState.Ready);
    InitEngine(false, TopUpOnlyBit | 10000, 16);
    ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
    ASSERT_TRUE(Engine.EmsInUse);
    ASSERT_TRUE(Engine.RingHead->InEms);
  }

  Bytes PageFrame() const {
    const uint8_t* frame = RealAddress(FrameSegment, 0, PageFrameBytes);
    return Bytes(frame, frame + PageFrameBytes);
  }

  std::vector<SavePageImage> Images() const {
    return {MakeImage(1, 1, 62, 1), MakeImage(3, 2, 62, 2), MakeImage(2, 3, 9, 3)};
  }
  Bytes SaveOf(const std::vector<SavePageImage>& images) const {
    std::vector<Bytes> blocks;
    for (const SavePageImage& image : images) blocks.push_back(EncodePageImageBlock(image));
    blocks.push_back(EncodeEndBlock());
    return MakeSaveFile(blocks);
  }
  Bytes Expected(const std::vector<SavePageImage>& images) const {
    Bytes expected = store.IndexBytes;
    for (const SavePageImage& image : images) ApplyPageImage(expected, store, image);
    return expected;
  }

  uint16_t callerHandle_ = 0;
};

TEST_F(EmsReplayTest, ImagesThroughExpandedFrameAndMappingGivenBack) {
  WriteSave(SaveOf(Images()));
  Bytes frameBefore = PageFrame();
  StoreHandle handle = Open();
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  EXPECT_EQ(File("ALLFILES.IX"), Expected(Images()));
  EXPECT_EQ(Engine.SavedMapping, 0);
  EXPECT_TRUE(PageFrame() == frameBefore);
  CloseStore(handle);
}

// The replay saves the mapping only when no step of the running operation has yet, and then
// restores it itself; a mapping saved before it is left for the operation to give back.
TEST_F(EmsReplayTest, SavesAndRestoresOnlyWhatItSaved) {
  StoreHandle handle = Open(false, true);  // keeps its (new, empty) save file open
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  Bytes frameBefore = PageFrame();

  WriteSave(SaveOf(Images()));
  EXPECT_TRUE(ReplaySaveFile(*handle, static_cast<int32_t>(SaveOf(Images()).size())));
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  EXPECT_EQ(Engine.SavedMapping, 0);
  EXPECT_TRUE(PageFrame() == frameBefore);
  EXPECT_EQ(File("ALLFILES.IX"), Expected(Images()));

  std::vector<SavePageImage> more = {MakeImage(2, 1, 4, 7)};
  WriteSave(SaveOf(more));
  uint8_t saved = EmsSaveMapping();
  Engine.SavedMapping = saved;
  EXPECT_TRUE(ReplaySaveFile(*handle, static_cast<int32_t>(SaveOf(more).size())));
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  EXPECT_EQ(Engine.SavedMapping, saved);
  EmsRestoreMapping(saved);
  Engine.SavedMapping = 0;
  EXPECT_TRUE(PageFrame() == frameBefore);
  std::vector<SavePageImage> all = Images();
  all.push_back(more[0]);
  EXPECT_EQ(File("ALLFILES.IX"), Expected(all));
  CloseStore(handle);
}

}  // namespace
}  // namespace replaytest
