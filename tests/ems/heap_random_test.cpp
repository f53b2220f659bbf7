// A seeded random sequence of gets, frees, maps and mapping saves checked against a simple
// model: live blocks never share a unit, each keeps the bytes written into it, and once
// everything is freed every data page is one whole free run again.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "tests/ems/ems_fixture.h"

using namespace offsweep;

namespace emstest {
namespace {

// Each step draws one action from a seeded generator, and a block that the heap hands out is
// entered here with what is needed to recompute its units and bytes later. The used set follows
// the gets and frees, and slots stacks the saved mappings, which are restored newest first.
struct LiveBlock {
  EmsBlockRef Ref;
  uint16_t Size = 0;
  uint8_t Seed = 0;
};

using Unit = std::tuple<int, int, int>;  // handle index, logical page, unit

// The units a block occupies, as its reference and size name them.
std::vector<Unit> UnitsOf(const LiveBlock& block) {
  std::vector<Unit> units;
  const uint16_t first = block.Ref.First;
  const uint16_t second = block.Ref.Second;
  uint32_t rest = block.Size;
  // A First of 256 or more names two pages: 0201h with Second 0305h is all of page 5 of handle 2,
  // then page 3 of handle 1 from unit 0.
  if (first >= 256) {
    for (int u = 0; u < 256; ++u) units.emplace_back(first / 256, second % 256, u);
    // rest is unsigned, so a two-page reference needs a size of at least 16384 here.
    rest -= 16384;
    const int k = static_cast<int>((rest + 63) / 64);
    for (int u = 0; u < k; ++u) units.emplace_back(first % 256, second / 256, u);
  } else {
    // A started unit counts whole: 2436 bytes take 39 units of 64.
    const int k = static_cast<int>((rest + 63) / 64);
    for (int u = 0; u < k; ++u) units.emplace_back(first, second / 256, second % 256 + u);
  }
  return units;
}

// i * 7 alone repeats every 256 bytes, so the shift term sets the stretches apart: with seed 10,
// byte 0 is 10 and byte 256 is 11.
uint8_t PatternByte(const LiveBlock& block, size_t i) {
  return static_cast<uint8_t>(block.Seed + i * 7 + (i >> 8));
}

void Fill(const LiveBlock& block) {
  uint8_t* bytes = Mapped(block.Ref, block.Size);
  ASSERT_NE(bytes, nullptr);
  for (size_t i = 0; i < block.Size; ++i) bytes[i] = PatternByte(block, i);
}

void Check(const LiveBlock& block) {
  // The block is mapped afresh, since other blocks may have been shown since it was filled.
  const uint8_t* bytes = Mapped(block.Ref, block.Size);
  ASSERT_NE(bytes, nullptr);
  for (size_t i = 0; i < block.Size; ++i) {
    if (bytes[i] != PatternByte(block, i)) {
      FAIL() << "block " << block.Ref.First << ":" << block.Ref.Second << " byte " << i;
    }
  }
}

uint16_t RandomSize(std::mt19937& rng) {
  switch (rng() % 4) {
    case 0:
      return 2436;
    case 1:
      return static_cast<uint16_t>(1 + rng() % 700);
    case 2:
      return static_cast<uint16_t>(1 + rng() % 16384);
    default:
      // The largest result is 16385 + 16383 = 32768, two full pages.
      return static_cast<uint16_t>(16385 + rng() % 16384);
  }
}

class HeapRandomTest : public EmsTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(HeapRandomTest, AgreesWithAModelOfLiveBlocks) {
  StartHeap(40);  // 36 data pages
  const uint32_t totalUnits = 36u * 256;
  // Plain remainders of mt19937 give the same sequence with every standard library, so a failing
  // seed can be replayed.
  std::mt19937 rng(GetParam());
  std::vector<LiveBlock> live;
  std::set<Unit> used;
  std::vector<uint8_t> slots;
  for (int step = 0; step < 1500; ++step) {
    const auto action = rng() % 10;
    if (action < 4) {
      LiveBlock block;
      block.Size = RandomSize(rng);
      block.Seed = static_cast<uint8_t>(rng());
      EmsGetBlock(block.Ref, block.Size);
      if (IsNoBlock(block.Ref)) continue;  // the heap is full for this size
      for (const Unit& unit : UnitsOf(block)) {
        // The overlap is caught before Fill could overwrite the other block's bytes.
        ASSERT_TRUE(used.insert(unit).second) << "unit handed out twice at step " << step;
      }
      Fill(block);
      live.push_back(block);
    } else if (action < 7 && !live.empty()) {
      const size_t victim = rng() % live.size();
      Check(live[victim]);
      EmsFreeBlock(live[victim].Ref, live[victim].Size);
      for (const Unit& unit : UnitsOf(live[victim])) used.erase(unit);
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(victim));
    } else if (action < 9 && !live.empty()) {
      // Actions 4 to 8 fall through to the slot branches while no block is live.
      Check(live[rng() % live.size()]);
    } else if (slots.size() < 8 && rng() % 2 == 0) {
      slots.push_back(EmsSaveMapping());
    } else if (!slots.empty()) {
      EmsRestoreMapping(slots.back());
      slots.pop_back();
    }
    ASSERT_TRUE(Reported.empty()) << "step " << step;
    // Units lost or counted twice by the heap would move this sum away from 9216.
    if (step % 100 == 0) {
      ASSERT_EQ(FreeUnits() + used.size(), totalUnits) << "step " << step;
    }
  }
  // All blocks are checked before the first is freed, so a mismatch here comes from the random
  // steps.
  for (const LiveBlock& block : live) Check(block);
  for (const LiveBlock& block : live) EmsFreeBlock(block.Ref, block.Size);
  while (!slots.empty()) {
    EmsRestoreMapping(slots.back());
    slots.pop_back();
  }
  EXPECT_TRUE(Reported.empty());
  const std::vector<RunEntry> runs = RunTable();
  EXPECT_EQ(runs.size(), 36u);
  // The set shows that the 36 runs name 36 different pages, which their number alone would not.
  std::set<std::pair<int, int>> pages;
  for (const RunEntry& run : runs) {
    EXPECT_EQ(run.FirstUnit, 0);
    EXPECT_EQ(run.Count, 256);
    pages.insert({run.HandleIndex, run.LogicalPage});
  }
  EXPECT_EQ(pages.size(), 36u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, HeapRandomTest, ::testing::Values(1u, 2u, 3u, 20261222u));

}  // namespace
}  // namespace emstest
