// How many frames InitEngine takes and from where, and what a failed or second start leaves.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/engine_state.h"
#include "engine/pagebuffer/pagebuffer.h"
#include "engine/store/store.h"
#include "platform/dos/emulated_dos.h"
#include "platform/runtime/heap.h"
#include "testkit/test_environment.h"

using namespace offsweep;

namespace pagetest {
namespace {

// Counts is what InitEngine returns, and it is reported for a failed start too: 7 with Started
// false means that seven frames fitted, one short of the eight a start needs.
struct SizingCase {
  uint32_t HeapFree;
  int32_t Reserve;
  int32_t Counts;
  bool Started;
};

class Sizing : public ::testing::TestWithParam<SizingCase> {};

// Each conventional frame with its slot costs 2472 bytes; one is taken while at least the
// reserve + 2472 bytes are free.
TEST_P(Sizing, TakesFramesDownToTheReserve) {
  const SizingCase& c = GetParam();
  testkit::TestEnvironment env(c.HeapFree);
  uint32_t before = HeapFreeTotal();
  EXPECT_EQ(InitEngine(false, c.Reserve, 0), c.Counts);
  EXPECT_EQ(Outcome.LastOk, c.Started);
  EXPECT_EQ(Engine.EngineStarted, c.Started);
  if (c.Started) {
    EXPECT_EQ(Engine.SlotCount, c.Counts);
    // The whole drop in free heap has to be explained by frames and slots, so any further block
    // that the start kept would show here.
    EXPECT_EQ(before - HeapFreeTotal(), static_cast<uint32_t>(c.Counts) * 2472);
  } else {
    EXPECT_EQ(Outcome.LastResult, ResultTooFewFrames);
    // The frames already taken must go back before a failed start returns, or a retry would find
    // less room than the first attempt.
    EXPECT_EQ(HeapFreeTotal(), before);
    EXPECT_EQ(HeapLiveBlockCount(), 0u);
    EXPECT_EQ(Engine.RingHead, nullptr);
    EXPECT_EQ(Engine.SlotCount, 0);
  }
}

// With 29000 free and a reserve of 10000 a frame needs 12472 free: the seventh is taken at 14168,
// then 11696 is left and the loop stops. With 30000 the eighth is still taken, at 12696.
// TopUpOnlyBit stops at eight frames however much is free, yet a reserve added to it still counts,
// as 25000 gives six. Negative reserves act like 0. 19776 is exactly 8 * 2472, so one byte less
// fails.
INSTANTIATE_TEST_SUITE_P(
    Reserves, Sizing,
    ::testing::Values(SizingCase{29000, 10000, 7, false}, SizingCase{30000, 10000, 8, true},
                      SizingCase{600000, TopUpOnlyBit, 8, true},
                      SizingCase{600000, TopUpOnlyBit + 10000, 8, true},
                      SizingCase{25000, TopUpOnlyBit + 10000, 6, false},
                      SizingCase{30000, 0, 12, true}, SizingCase{30000, -1, 12, true},
                      SizingCase{30000, INT32_MIN, 12, true}, SizingCase{19776, 0, 8, true},
                      SizingCase{19775, 0, 7, false}));

TEST(Start, EveryFrameIsZeroAndLinkedBackToItsSlot) {
  testkit::TestEnvironment env;
  InitEngine(false, TopUpOnlyBit, 0);
  ASSERT_TRUE(Outcome.LastOk);
  const PageSlot* slot = Engine.RingHead;
  // Walks the ring forward SlotCount times while checking each backward link; only a closed ring
  // of exactly that many slots brings the walk back to RingHead at the end.
  for (uint16_t n = 0; n < Engine.SlotCount; ++n, slot = slot->Next) {
    ASSERT_EQ(slot->Next->Prev, slot);
    uint8_t* frame = slot->Frame.Address;
    EXPECT_EQ(FrameSlot(frame), slot);
    // Heap blocks do not come zeroed, so the zeros must be written by the start itself. The count
    // stops at FrameBackLinkOffset because the link to the slot lies there and is not zero.
    EXPECT_EQ(std::count(frame, frame + FrameBackLinkOffset, 0), FrameBackLinkOffset);
    EXPECT_EQ(slot->Owner, nullptr);
    EXPECT_FALSE(slot->Dirty || slot->Logged || slot->InEms);
  }
  EXPECT_EQ(slot, Engine.RingHead);
}

TEST(Start, AFailedStartCanBeFollowedByOneWithASmallerReserve) {
  testkit::TestEnvironment env(29000);
  InitEngine(false, 10000, 0);
  ASSERT_EQ(Outcome.LastResult, ResultTooFewFrames);
  // With a reserve of 5000 a frame needs 7472 free: the ninth is taken at 9224, and 6752 is left.
  // Nine is reached only if the failed start returned all its memory.
  EXPECT_EQ(InitEngine(false, 5000, 0), 9);
  EXPECT_TRUE(Outcome.LastOk);
  EXPECT_TRUE(Engine.EngineStarted);
}

TEST(Start, ASecondStartIsRefusedAndChangesNothing) {
  testkit::TestEnvironment env;
  StartEngine();
  InitEngine(false, 500000, 0);
  ASSERT_TRUE(Outcome.LastOk);
  PageSlot* head = Engine.RingHead;
  uint16_t slots = Engine.SlotCount;
  uint32_t heapFree = HeapFreeTotal();
  bool commit = Engine.UseCommitFile;
  // A start that got as far as its version check would now set UseCommitFile to false, so the
  // comparison below shows that the refusal comes before any such change.
  SetDosVersion(3, 0);
  // The refused call returns 0, not the number of frames the running engine holds.
  EXPECT_EQ(InitEngine(true, 0, 0), 0);
  EXPECT_FALSE(Outcome.LastOk);
  EXPECT_EQ(Outcome.LastResult, ResultAlreadyStarted);
  EXPECT_EQ(Engine.RingHead, head);
  EXPECT_EQ(Engine.SlotCount, slots);
  EXPECT_EQ(HeapFreeTotal(), heapFree);
  EXPECT_EQ(Engine.UseCommitFile, commit);
  EXPECT_TRUE(Engine.EngineStarted);
}

TEST(Start, NetworkModeIsAlwaysOff) {
  testkit::TestEnvironment env;
  // Asks for network mode with the first argument; the start accepts it and still runs without,
  // and the IsNetworked query leaves the outcome at success.
  InitEngine(true, TopUpOnlyBit, 0);
  ASSERT_TRUE(Outcome.LastOk);
  EXPECT_FALSE(IsNetworked());
  EXPECT_TRUE(Outcome.LastOk);
}

TEST(Start, DosBefore330FlushesWithoutTheCommitCall) {
  struct {
    uint8_t Major, Minor;
    bool Commit;
  } const versions[] = {{3, 20, false}, {3, 29, false}, {2, 11, false}, {3, 30, true},
                        {3, 31, true},  {4, 0, true},   {5, 0, true}};
  for (const auto& v : versions) {
    testkit::TestEnvironment env;
    SetDosVersion(v.Major, v.Minor);
    // Presets the opposite of the expected value, so that a start which never set the flag would
    // fail in every row.
    Engine.UseCommitFile = !v.Commit;
    InitEngine(false, TopUpOnlyBit, 0);
    ASSERT_TRUE(Outcome.LastOk);
    EXPECT_EQ(Engine.UseCommitFile, v.Commit) << int{v.Major} << "." << int{v.Minor};
  }
}

// Fails each heap-room test of the sizing in turn: the start then has fewer frames or
// fails with 10000, and a failed one gives every byte back.
TEST(Start, EachFailedRoomTestEndsTheLoopCleanly) {
  // How many frames a given failAt leaves is not predicted; the checks work from the returned
  // count, and eight frames separate a success from a failure.
  for (uint64_t failAt = 1; failAt <= 30; ++failAt) {
    testkit::TestEnvironment env(40000);
    uint32_t before = HeapFreeTotal();
    ArmHeapRoomFailure(failAt);
    int32_t counts = InitEngine(false, 0, 0);
    // Takes back a failure whose number was never reached, so that it cannot strike a later room
    // test.
    DisarmHeapRoomFailure();
    if (Outcome.LastOk) {
      EXPECT_GE(counts, 8);
      EXPECT_EQ(before - HeapFreeTotal(), static_cast<uint32_t>(counts) * 2472) << failAt;
      // Each frame is two heap blocks, the frame itself and its slot.
      EXPECT_EQ(HeapLiveBlockCount(), static_cast<uint32_t>(counts) * 2);
    } else {
      EXPECT_EQ(Outcome.LastResult, ResultTooFewFrames) << failAt;
      EXPECT_LT(counts, 8);
      EXPECT_EQ(HeapFreeTotal(), before) << failAt;
      EXPECT_EQ(HeapLiveBlockCount(), 0u) << failAt;
    }
  }
}

// Refuses each allocation of the sizing in turn although its room test passed: frames and
// slots are taken in turns, so the start keeps the frames before the refused block, frees the
// frame of a refused slot, and with fewer than eight fails with 10000 holding nothing.
TEST(Start, EachRefusedAllocationEndsTheLoopCleanly) {
  // 40000 / 2472 gives 16 frames, so a full start makes 32 allocations. The loop runs to 33, where
  // the armed refusal is never reached and all 16 frames must be there.
  constexpr int32_t AllFrames = 40000 / 2472;
  for (uint64_t refused = 1; refused <= 2 * AllFrames + 1; ++refused) {
    testkit::TestEnvironment env(40000);
    const uint32_t before = HeapFreeTotal();
    ArmHeapGetFailure(refused);
    const int32_t counts = InitEngine(false, 0, 0);
    DisarmHeapGetFailure();
    // Odd allocations are frames and even ones their slots. Refusing number 16, the eighth slot,
    // keeps 7 frames and the start fails; refusing number 17, the ninth frame, keeps 8 and it
    // succeeds. The min covers the last round, with nothing refused.
    const int32_t kept = std::min(static_cast<int32_t>((refused - 1) / 2), AllFrames);
    EXPECT_EQ(counts, kept) << refused;
    if (kept >= 8) {
      EXPECT_TRUE(Outcome.LastOk) << refused;
      EXPECT_EQ(Engine.SlotCount, kept) << refused;
      EXPECT_EQ(before - HeapFreeTotal(), static_cast<uint32_t>(kept) * 2472) << refused;
      EXPECT_EQ(HeapLiveBlockCount(), static_cast<uint32_t>(kept) * 2) << refused;
    } else {
      EXPECT_EQ(Outcome.LastResult, ResultTooFewFrames) << refused;
      EXPECT_EQ(HeapFreeTotal(), before) << refused;
      EXPECT_EQ(HeapLiveBlockCount(), 0u) << refused;
      EXPECT_EQ(Engine.RingHead, nullptr) << refused;
    }
  }
}

TEST(Start, ReleasingTheBufferGivesEveryByteBack) {
  testkit::TestEnvironment env;
  uint32_t before = HeapFreeTotal();
  InitEngine(false, 300000, 0);
  ASSERT_TRUE(Outcome.LastOk);
  // Makes sure that the release has a long ring to take down, not just the minimum of eight.
  ASSERT_GT(Engine.SlotCount, 100);
  ReleasePageBuffer();
  EXPECT_EQ(HeapFreeTotal(), before);
  EXPECT_EQ(HeapLiveBlockCount(), 0u);
  EXPECT_EQ(Engine.RingHead, nullptr);
  // The table has to be emptied along with the ring, since its entries would otherwise refer to
  // freed slots.
  EXPECT_TRUE(Engine.SlotTable.empty());
}

}  // namespace
}  // namespace pagetest
