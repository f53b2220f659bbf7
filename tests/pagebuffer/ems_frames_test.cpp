// Page frames in expanded memory: how many the start takes, that the caller's mapping is
// saved once per operation and given back, and that pages stay right when every frame
// must be mapped before use.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "engine/navigation/navigation.h"
#include "engine/pagebuffer/pagebuffer.h"
#include "platform/ems_manager/ems_manager.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"
#include "testkit/btree_builder.h"
#include "testkit/test_environment.h"

using namespace offsweep;

namespace pagetest {
namespace {

std::vector<uint16_t> Reported;
bool RecordReport(uint16_t code) {
  Reported.push_back(code);
  return false;
}

int CallsToErrorFunc = 0;
int GiveUp(uint16_t) {
  ++CallsToErrorFunc;
  return 1;
}

class EmsFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    StartRunTime();
    StartEngine();
    Reported.clear();
    EmsState.ReportHook = RecordReport;
    EmsManagerSettings settings;
    settings.TotalPages = settings.FreePages = 16;
    InstallEmsManager(settings);
    ASSERT_TRUE(EmsHeapStart(0));
  }
  void TearDown() override { EXPECT_TRUE(Reported.empty()); }
  // Gives the page buffer back and lets the engine be started again, in the same world.
  static void Unstart() {
    ReleasePageBuffer();
    Engine.EngineStarted = false;
    Engine.EmsInUse = false;
  }

  testkit::TestEnvironment env;
};

int32_t Ems(int32_t counts) { return static_cast<int32_t>(static_cast<uint32_t>(counts) >> 16); }
int32_t Conventional(int32_t counts) { return counts & 0xFFFF; }

TEST_F(EmsFrames, TopUpOnlyTakesNoConventionalFrameBesideTenEmsFrames) {
  uint32_t before = HeapFreeTotal();
  EmsState.ErrorFunc = GiveUp;
  int32_t counts = InitEngine(false, TopUpOnlyBit, 10);
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  EXPECT_EQ(counts, 10 * 65536);
  EXPECT_TRUE(Engine.EmsInUse);
  EXPECT_EQ(before - HeapFreeTotal(), 10u * 32);  // only the slots
  EXPECT_EQ(Engine.SavedMapping, 0);
  EXPECT_EQ(EmsState.ErrorFunc, &GiveUp);
  EXPECT_EQ(CallsToErrorFunc, 0);
  // Every frame is zero and linked back to its slot.
  PageSlot* slot = Engine.RingHead;
  for (uint16_t n = 0; n < Engine.SlotCount; ++n, slot = slot->Next) {
    ASSERT_TRUE(slot->InEms);
    uint8_t* frame = FrameAddress(slot);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(FrameSlot(frame), slot);
    EXPECT_EQ(std::count(frame, frame + FrameBackLinkOffset, 0), FrameBackLinkOffset);
  }
  EmsState.ErrorFunc = nullptr;
}

TEST_F(EmsFrames, FewEmsFramesAreToppedUpFromTheConventionalHeap) {
  struct {
    int32_t Reserve;
    int32_t Conventional;
  } const cases[] = {{TopUpOnlyBit, 3}, {600000 - 10 * 2472 - 5 * 32, 10}};
  for (const auto& c : cases) {
    int32_t counts = InitEngine(false, c.Reserve, 5);
    ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
    EXPECT_EQ(Ems(counts), 5);
    EXPECT_EQ(Conventional(counts), c.Conventional);
    Unstart();
  }
}

TEST_F(EmsFrames, AnEmsLimitWithoutAReadyHeapIsTakenAsNone) {
  EmsState.Ready = false;
  uint32_t saves = EmsFunctionCallCount(0x47);
  int32_t counts = InitEngine(false, TopUpOnlyBit, 20);
  ASSERT_TRUE(Outcome.LastOk);
  EXPECT_EQ(counts, 8);
  EXPECT_FALSE(Engine.EmsInUse);
  EXPECT_EQ(EmsFunctionCallCount(0x47), saves);  // the EMS heap was not called at all
  EmsState.Ready = true;
}

// A start that fails with EMS frames taken gives every block back to the EMS heap: a
// later start gets as many as before.
TEST_F(EmsFrames, AFailedStartReturnsItsEmsBlocks) {
  int32_t all = Ems(InitEngine(false, TopUpOnlyBit, 65535));
  ASSERT_TRUE(Outcome.LastOk);
  ASSERT_GT(all, 20);
  Unstart();
  SetHeapCapacity(200);  // room for six slots of 32 bytes, and no conventional frame
  int32_t counts = InitEngine(false, 0, 65535);
  EXPECT_EQ(Outcome.LastResult, ResultTooFewFrames);
  EXPECT_EQ(counts, 6 * 65536);
  EXPECT_EQ(HeapFreeTotal(), 200u);
  EXPECT_FALSE(Engine.EmsInUse);
  SetHeapCapacity(DefaultHeapCapacity);
  EXPECT_EQ(Ems(InitEngine(false, TopUpOnlyBit, 65535)), all);
  EXPECT_TRUE(Outcome.LastOk);
}

// A manager that fails one mapping call in turn, each call of a start of ten frames and of
// one that takes every page (most frames are mapped first when they are cleared): the sizing
// stops taking EMS frames where a block cannot be had or mapped, tops up from the
// conventional heap, and keeps no slot whose frame it could not reach; nothing is lost to
// either heap.
TEST_F(EmsFrames, AFailedMappingDuringTheStartLeavesNoUnusableFrame) {
  int32_t all = Ems(InitEngine(false, TopUpOnlyBit, 65535));
  ASSERT_TRUE(Outcome.LastOk);
  // Each frame is scribbled over before the buffer is given back, so that a frame the next
  // start does not clear cannot pass for one it did.
  auto unstart = [] {
    PageSlot* slot = Engine.RingHead;
    for (uint16_t n = 0; n < Engine.SlotCount; ++n, slot = slot->Next) {
      if (uint8_t* frame = FrameAddress(slot)) std::memset(frame, 0xA5, PageFrameSize);
    }
    if (Engine.SavedMapping != 0) EmsRestoreMapping(Engine.SavedMapping);
    Engine.SavedMapping = 0;
    Unstart();
  };
  unstart();
  uint32_t heapFree = HeapFreeTotal();
  for (uint16_t limit : {uint16_t{10}, uint16_t{65535}}) {
    const uint32_t mapsBefore = EmsFunctionCallCount(0x44);
    InitEngine(false, TopUpOnlyBit, limit);
    ASSERT_TRUE(Outcome.LastOk);
    const uint32_t maps = EmsFunctionCallCount(0x44) - mapsBefore;
    ASSERT_GT(maps, 0u);
    unstart();
    for (uint32_t failAt = 1; failAt <= maps; ++failAt) {
      SCOPED_TRACE("limit " + std::to_string(limit) + ", mapping " + std::to_string(failAt));
      ArmEmsFault(0x44, failAt, 0x80);
      int32_t counts = InitEngine(false, TopUpOnlyBit, limit);
      DisarmEmsFaults();
      Reported.clear();
      ASSERT_TRUE(Outcome.LastOk);
      int32_t ems = Ems(counts);
      EXPECT_LE(ems, limit);
      EXPECT_EQ(Conventional(counts), ems < 8 ? 8 - ems : 0);
      EXPECT_EQ(Engine.SlotCount, ems + Conventional(counts));
      PageSlot* slot = Engine.RingHead;
      for (uint16_t n = 0; n < Engine.SlotCount; ++n, slot = slot->Next) {
        uint8_t* frame = FrameAddress(slot);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(FrameSlot(frame), slot);
      }
      unstart();
      EXPECT_EQ(HeapFreeTotal(), heapFree);
      for (uint16_t code : Reported) ADD_FAILURE() << "reported " << code << " ems " << ems;
      Reported.clear();
      EXPECT_EQ(Ems(InitEngine(false, TopUpOnlyBit, 65535)), all);
      unstart();
    }
  }
}

// The heap refuses the slot of one expanded-memory frame in turn: the sizing gives that
// block back to the EMS heap, tops up from the conventional heap, and a later start finds
// every EMS block again.
TEST_F(EmsFrames, ARefusedSlotGivesItsEmsBlockBack) {
  int32_t all = Ems(InitEngine(false, TopUpOnlyBit, 65535));
  ASSERT_TRUE(Outcome.LastOk);
  Unstart();
  const uint32_t heapFree = HeapFreeTotal();
  for (uint64_t refused = 1; refused <= 10; ++refused) {
    ArmHeapGetFailure(refused);
    const int32_t counts = InitEngine(false, TopUpOnlyBit, 10);
    DisarmHeapGetFailure();
    ASSERT_TRUE(Outcome.LastOk) << refused;
    const auto ems = static_cast<int32_t>(refused - 1);
    EXPECT_EQ(Ems(counts), ems) << refused;
    EXPECT_EQ(Conventional(counts), ems < 8 ? 8 - ems : 0) << refused;
    if (Engine.SavedMapping != 0) EmsRestoreMapping(Engine.SavedMapping);
    Engine.SavedMapping = 0;
    Unstart();
    EXPECT_EQ(HeapFreeTotal(), heapFree) << refused;
    EXPECT_EQ(HeapLiveBlockCount(), 0u) << refused;
  }
  EXPECT_EQ(Ems(InitEngine(false, TopUpOnlyBit, 65535)), all);
}

// The first expanded-memory frame an operation touches saves the caller's mapping; later
// ones only map (a second save would take another save slot).
TEST_F(EmsFrames, OnlyTheFirstEmsFrameOfAnOperationSavesTheMapping) {
  InitEngine(false, TopUpOnlyBit, 9);
  ASSERT_TRUE(Outcome.LastOk);
  ASSERT_EQ(Engine.SavedMapping, 0);
  FrameAddress(Engine.RingHead);
  uint8_t saved = Engine.SavedMapping;
  EXPECT_GE(saved, 1);
  EXPECT_LE(saved, 8);
  for (PageSlot* slot = Engine.RingHead->Next; slot != Engine.RingHead; slot = slot->Next) {
    ASSERT_NE(FrameAddress(slot), nullptr);
    EXPECT_EQ(Engine.SavedMapping, saved);
  }
  LeaveEngine(NoStore);
  EXPECT_EQ(Engine.SavedMapping, 0);
  EXPECT_EQ(EmsSaveMapping(), saved);  // the slot was given back
  EmsRestoreMapping(saved);
}

// A save of the caller's mapping that the EMS heap refuses is reported once; nothing is
// restored from a slot that holds no mapping (which the heap would report, or end the
// program for, without a hook).
TEST_F(EmsFrames, ARefusedMappingSaveIsNotRestoredLater) {
  ArmEmsFault(0x47, 1, 0x80);
  InitEngine(false, TopUpOnlyBit, 9);
  ASSERT_TRUE(Outcome.LastOk);
  EXPECT_EQ(Reported, std::vector<uint16_t>{110});
  EXPECT_EQ(Engine.SavedMapping, 0);
  Reported.clear();

  ArmEmsFault(0x47, 1, 0x80);
  uint8_t* frame = FrameAddress(Engine.RingHead);
  EXPECT_NE(frame, nullptr);
  EXPECT_EQ(Engine.SavedMapping, 0);
  LeaveEngine(NoStore);
  EXPECT_EQ(Reported, std::vector<uint16_t>{110});
  Reported.clear();
  DisarmEmsFaults();
}

// With every frame in expanded memory each fetch maps its frame; a walk across many pages
// of a store stays right, and every public operation gives the caller's mapping back.
TEST_F(EmsFrames, KeysWalkRightWhenEveryFrameMustBeMapped) {
  InitEngine(false, TopUpOnlyBit, 9);
  ASSERT_TRUE(Outcome.LastOk);
  ASSERT_TRUE(Engine.EmsInUse);
  testkit::BTreeKeyPlan plan;
  plan.KeyLength = 9;
  plan.ItemsPerPage = 3;
  for (int i = 0; i < 120; ++i) plan.Entries.push_back({"E" + std::to_string(1000 + i), i + 1});
  testkit::WriteBTreeStore(env.Path("E"), {testkit::BuildBTree(plan)}, 24, 1);
  StoreHandle store = nullptr;
  OpenStore(store, "E", false, false, false, false);
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;

  RewindKey(store, 1);
  int32_t recNo = 0;
  KeyText text;
  for (const auto& entry : plan.Entries) {
    StepKey(store, 1, recNo, text);
    ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
    EXPECT_EQ(text.Str(), entry.Text);
    EXPECT_EQ(recNo, entry.RecNo);
    EXPECT_EQ(Engine.SavedMapping, 0);
    EXPECT_FALSE(Engine.EngineBusy);
  }
  StepKey(store, 1, recNo, text);
  EXPECT_EQ(Outcome.LastResult, ResultEndOfKey);
  // Resumed from every entry after a reopen, across frames mapped in turn.
  for (size_t i = 0; i + 1 < plan.Entries.size(); i += 7) {
    CloseStore(store);
    OpenStore(store, "E", false, false, false, false);
    ASSERT_TRUE(Outcome.LastOk);
    text.Assign(plan.Entries[i].Text);
    recNo = plan.Entries[i].RecNo;
    StepKey(store, 1, recNo, text);
    ASSERT_TRUE(Outcome.LastOk);
    EXPECT_EQ(text.Str(), plan.Entries[i + 1].Text);
  }
  CloseStore(store);
  EXPECT_TRUE(Outcome.LastOk);
}

}  // namespace
}  // namespace pagetest
