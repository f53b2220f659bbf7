/*
 * Checks the emulated heap, which accounts for memory in 8-byte granules under a settable capacity
 * while real host memory backs the blocks. Tests set a small capacity, take and free blocks, and
 * compare the free total, the largest free block and the live block count with sums worked out by
 * hand. The heap is one shared state for the process, so the fixture resets the capacity around
 * every test; that also forgets blocks a test left live.
 */
#include "platform/runtime/heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "testkit/forked_runs.h"

using namespace offsweep;

namespace {

class HeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetHeapCapacity(DefaultHeapCapacity);
    DisarmHeapRoomFailure();
  }
  void TearDown() override { SetHeapCapacity(DefaultHeapCapacity); }
};

TEST_F(HeapTest, ChargesAreRoundedUpToTheGranule) {
  struct Case {
    uint32_t Charge;
    uint32_t Cost;
  };
  // The cost is the charge rounded up to a multiple of 8, so 9 costs 16 and 2436 costs 2440.
  const Case cases[] = {{1, 8}, {8, 8}, {9, 16}, {25, 32}, {74, 80}, {225, 232}, {2436, 2440}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Charge);
    const uint32_t before = HeapFreeTotal();
    void* block = HeapGet(c.Charge);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(before - HeapFreeTotal(), c.Cost);
    // The block remembers the charge as asked for, not the rounded cost, because HeapFree has to
    // be given the same number again.
    EXPECT_EQ(HeapBlockCharge(block), c.Charge);
    HeapFree(block, c.Charge);
    EXPECT_EQ(HeapFreeTotal(), before);
    EXPECT_EQ(HeapLargestFree(), before);
  }
}

TEST_F(HeapTest, CapacityIsTakenInWholeGranulesAndForgetsLiveBlocks) {
  HeapGet(100);
  SetHeapCapacity(1003);
  EXPECT_EQ(HeapFreeTotal(), 1000u);
  EXPECT_EQ(HeapLargestFree(), 1000u);
  EXPECT_EQ(HeapLiveBlockCount(), 0u);
  EXPECT_NE(HeapGet(1000), nullptr);
  // Even one byte costs a whole granule, and the 1000-byte block has used up the last of them.
  EXPECT_EQ(HeapGet(1), nullptr);
  EXPECT_EQ(HeapFreeTotal(), 0u);
}

// Five blocks fill the heap exactly; freeing them in odd orders must give exact totals and
// the largest run of free neighbours, which only merging produces.
TEST_F(HeapTest, FreeTotalAndLargestFollowFreesInAnyOrder) {
  const uint32_t sizes[] = {96, 200, 304, 152, 248};  // 1000 bytes in all
  struct Order {
    std::vector<int> Frees;
    std::vector<uint32_t> Largest;  // after each free
  };
  // In the first order, freeing 200 and then 152 leaves two separate holes, so the largest stays
  // 200. Freeing the 304 between them joins all three to 656, the 96 in front makes 752, and the
  // last 248 makes 1000.
  const Order orders[] = {
      {{1, 3, 2, 0, 4}, {200, 200, 656, 752, 1000}},
      {{4, 0, 2, 1, 3}, {248, 248, 304, 600, 1000}},
      {{2, 1, 3, 4, 0}, {304, 504, 656, 904, 1000}},
  };
  for (const Order& order : orders) {
    SetHeapCapacity(1000);
    void* blocks[5];
    for (int i = 0; i < 5; ++i) blocks[i] = HeapGet(sizes[i]);
    ASSERT_EQ(HeapFreeTotal(), 0u);
    uint32_t freed = 0;
    for (size_t step = 0; step < order.Frees.size(); ++step) {
      const int which = order.Frees[step];
      HeapFree(blocks[which], sizes[which]);
      freed += sizes[which];
      SCOPED_TRACE(step);
      EXPECT_EQ(HeapFreeTotal(), freed);
      EXPECT_EQ(HeapLargestFree(), order.Largest[step]);
    }
    EXPECT_EQ(HeapLiveBlockCount(), 0u);
  }
}

TEST_F(HeapTest, FirstFitReusesTheLowestHoleThatIsLargeEnough) {
  SetHeapCapacity(1000);
  void* a = HeapGet(96);
  void* b = HeapGet(200);
  void* c = HeapGet(120);
  void* d = HeapGet(304);  // 280 bytes of tail remain
  HeapFree(a, 96);
  HeapFree(c, 120);
  // Holes of 96 and 120 and the tail: a request of 152 skips both holes.
  void* e = HeapGet(152);
  ASSERT_NE(e, nullptr);
  // The 152 came out of the 280-byte tail, leaving 128, which is now larger than the holes of 96
  // and 120.
  EXPECT_EQ(HeapLargestFree(), 128u);
  // A request of 96 fits both holes and takes the lower one.
  void* f = HeapGet(96);
  ASSERT_NE(f, nullptr);
  // The 96 hole is filled exactly, so the 120 hole and the 128 tail remain. Had the request gone
  // to a higher hole, the 320 expected below could not come about.
  EXPECT_EQ(HeapFreeTotal(), 248u);
  HeapFree(b, 200);
  EXPECT_EQ(HeapLargestFree(), 320u);  // the freed 200 merges with the 120 hole after it
  for (auto [block, charge] : {std::pair{d, 304u}, {e, 152u}, {f, 96u}}) HeapFree(block, charge);
  EXPECT_EQ(HeapLargestFree(), 1000u);
}

TEST_F(HeapTest, RequestLargerThanEveryFreeBlockFailsEvenWhenTheTotalWouldDo) {
  // Three blocks of 100 cost 104 each, 312 together, which leaves a tail of 8.
  SetHeapCapacity(320);
  void* x = HeapGet(100);
  HeapGet(100);
  void* z = HeapGet(100);
  HeapFree(x, 100);
  HeapFree(z, 100);  // merges with the 8-byte tail: holes of 104 and 112
  EXPECT_EQ(HeapFreeTotal(), 216u);
  EXPECT_EQ(HeapLargestFree(), 112u);
  EXPECT_FALSE(HeapHasRoom(113));
  EXPECT_EQ(HeapGet(113), nullptr);
  EXPECT_EQ(HeapFreeTotal(), 216u);
  EXPECT_EQ(HeapLiveBlockCount(), 1u);
}

TEST_F(HeapTest, RoomTestComparesWithTheLargestFreeBlock) {
  SetHeapCapacity(2440);
  EXPECT_TRUE(HeapHasRoom(2436));
  EXPECT_TRUE(HeapHasRoom(2440));
  EXPECT_FALSE(HeapHasRoom(2441));
  // Leaves 2432 bytes, 4 too few for 2436.
  HeapGet(8);
  EXPECT_FALSE(HeapHasRoom(2436));
}

TEST_F(HeapTest, ArmedRoomFailureAnswersFalseOnceAtTheChosenTest) {
  const uint64_t start = HeapRoomTestCount();
  // The number counts from the moment of arming, not from the start of the process, and the
  // failure is used up once it has struck.
  ArmHeapRoomFailure(3);
  std::vector<bool> answers;
  for (int i = 0; i < 5; ++i) answers.push_back(HeapHasRoom(8));
  EXPECT_EQ(answers, (std::vector<bool>{true, true, false, true, true}));
  EXPECT_EQ(HeapRoomTestCount() - start, 5u);

  ArmHeapRoomFailure(1);
  DisarmHeapRoomFailure();
  EXPECT_TRUE(HeapHasRoom(8));
}

TEST_F(HeapTest, BlocksAreBackedByHostMemoryThatIsNotZeroed) {
  struct Wide {
    uint64_t Words[40];
  };
  // The heap is charged 25, rounded to 32, while the host block holds the 320 bytes of Wide.
  void* block = HeapGet(25, sizeof(Wide));  // a host record larger than its charge
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(HeapFreeTotal(), DefaultHeapCapacity - 32);
  const auto* bytes = static_cast<const uint8_t*>(block);
  for (size_t i = 0; i < sizeof(Wide); ++i) ASSERT_NE(bytes[i], 0) << i;
  std::memset(block, 0, sizeof(Wide));  // the whole host size is usable
  HeapFree(block, 25);
}

TEST_F(HeapTest, BlockChargeAnswersOnlyForLiveBlockStarts) {
  auto* block = static_cast<uint8_t*>(HeapGet(225));
  int local = 0;
  EXPECT_EQ(HeapBlockCharge(block), 225u);
  EXPECT_EQ(HeapBlockCharge(block + 8), 0u);
  EXPECT_EQ(HeapBlockCharge(&local), 0u);
  EXPECT_EQ(HeapBlockCharge(nullptr), 0u);
  HeapFree(block, 225);
  EXPECT_EQ(HeapBlockCharge(block), 0u);
}

using HeapDeathTest = HeapTest;

TEST_F(HeapDeathTest, FreeOfSomethingThatIsNotALiveBlockAborts) {
  if (const std::string why = testkit::DeathTestUnavailableReason(); !why.empty())
    GTEST_SKIP() << why;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int local = 0;
  EXPECT_DEATH(HeapFree(&local, 8), "not a live block");
  void* block = HeapGet(100);
  EXPECT_DEATH(HeapFree(static_cast<uint8_t*>(block) + 8, 92), "not a live block");
  // 104 rounds to the same cost as 100 and is refused all the same: the charge must match exactly.
  EXPECT_DEATH(HeapFree(block, 104), "charge");
  // The deaths above happened in child processes, so the block is still live here and can be freed
  // properly.
  HeapFree(block, 100);
  EXPECT_DEATH(HeapFree(block, 100), "not a live block");
}

}  // namespace
