// Mapping blocks into the page frame: the least recently used physical page for one-page
// blocks, aligned pairs for two-page blocks (every row of the rearrangement), the choice of
// the pair, failed maps, and the eight save slots.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/machine/real_memory.h"
#include "tests/ems/ems_fixture.h"

using namespace offsweep;

namespace emstest {
namespace {

constexpr uint16_t FrameSegment = 0xE000;

// Twelve free pages: data handles 1 to 8 of one page each. The page of handle h is named by
// the one-page reference {h, 0}; a pair by {h1 * 256 + h2, 0}.
class HeapMapTest : public EmsTest {
 protected:
  void SetUp() override {
    EmsTest::SetUp();
    StartHeap(12);
    // Each data page is filled with its handle index, so that any page shown in the wrong
    // place, or shown twice and written through both, is seen.
    for (uint16_t h = 1; h <= 8; ++h) {
      uint8_t* page = Mapped(EmsBlockRef{h, 0}, 16384);
      ASSERT_NE(page, nullptr);
      std::memset(page, h, 16384);
    }
    Forget();
  }

  // Back to the start order with nothing known in the frame.
  static void Forget() {
    EmsState.PhysMap = {};
    EmsState.PhysOrder = PhysOrderStart;
  }

  // Shows handle h's page through a one-page block and returns the physical page used.
  int Show(uint16_t h) {
    const FarPointer at = EmsMapBlock(EmsBlockRef{h, 0});
    EXPECT_FALSE(IsNilPointer(at));
    return at.Offset / 16384;
  }
  int PhysicalOf(uint16_t h) {
    for (int x = 0; x < 4; ++x) {
      const EmsPhysicalPage shown = EmsMappedPage(x);
      if (shown.Mapped && shown.Handle == HandleEntry(h).Handle && shown.LogicalPage == 0) return x;
    }
    return -1;
  }

  // The heap's map of the frame agrees with what the manager shows, and every data page still
  // holds its own bytes.
  void ExpectMapTrueAndPagesIntact() {
    for (int x = 0; x < 4; ++x) {
      const uint16_t value = EmsState.PhysMap[static_cast<size_t>(x)];
      if (value == 0) continue;
      const EmsPhysicalPage shown = EmsMappedPage(x);
      EXPECT_TRUE(shown.Mapped) << x;
      EXPECT_EQ(shown.Handle, HandleEntry(value % 256).Handle) << x;
      EXPECT_EQ(shown.LogicalPage, value / 256) << x;
    }
    std::vector<uint8_t> bytes(16384);
    for (uint16_t h = 1; h <= 8; ++h) {
      ASSERT_TRUE(ReadEmsPage(HandleEntry(h).Handle, 0, bytes.data()));
      EXPECT_EQ(bytes, std::vector<uint8_t>(16384, static_cast<uint8_t>(h))) << "page of " << h;
    }
  }

  // Places the pages of handles 1 (P1) and 2 (P2) in physical pages e and d (-1: nowhere),
  // the other places holding fillers, in the start order.
  void Place(int e, int d) {
    uint16_t filler = 3;
    for (int x = 0; x < 4; ++x) {
      const uint16_t h = x == e ? 1 : x == d ? 2 : filler++;
      ASSERT_EQ(Show(h), x);
    }
  }

  void ExpectPairAt(FarPointer at, int g) {
    ASSERT_FALSE(IsNilPointer(at));
    EXPECT_EQ(at.Offset, g * 16384);
    EXPECT_EQ(PhysicalOf(1), g);
    EXPECT_EQ(PhysicalOf(2), g + 1);
    const uint8_t* bytes = RealAddress(at.Segment, at.Offset, 32768);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[16384], 2);
    ExpectMapTrueAndPagesIntact();
  }

  const EmsBlockRef Pair{0x0102, 0};
};

TEST_F(HeapMapTest, OnePageBlocksReuseTheLeastRecentlyUsedPage) {
  EXPECT_EQ(Show(1), 0);
  EXPECT_EQ(Show(2), 1);
  EXPECT_EQ(Show(3), 2);
  EXPECT_EQ(Show(4), 3);
  const uint32_t maps = EmsFunctionCallCount(0x44);
  EXPECT_EQ(Show(1), 0);  // shown already: no call to the manager
  EXPECT_EQ(EmsFunctionCallCount(0x44), maps);
  EXPECT_EQ(Show(5), 1);  // page 1 was the least recently used
  EXPECT_EQ(PhysicalOf(2), -1);
  const FarPointer inside = EmsMapBlock(EmsBlockRef{5, 217});
  EXPECT_EQ(inside.Segment, FrameSegment);
  EXPECT_EQ(inside.Offset, 16384 + 217 * 64);
  ExpectMapTrueAndPagesIntact();
  EXPECT_TRUE(Reported.empty());
}

TEST_F(HeapMapTest, PairInThreeAndZeroMovesToZeroAndOne) {
  Place(3, 0);
  ExpectPairAt(EmsMapBlock(Pair), 0);
  EXPECT_TRUE(Reported.empty());
}

TEST_F(HeapMapTest, EveryRowOfTheRearrangementEndsInAnAlignedPair) {
  struct Row {
    int E, D, G;
  } rows[] = {
      {1, 0, 0}, {1, 2, 0}, {1, 3, 2}, {3, 0, 0}, {3, 1, 0}, {3, 2, 2},
      {0, 2, 0}, {0, 3, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}, {2, 3, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("P1 at " + std::to_string(row.E) + ", P2 at " + std::to_string(row.D));
    Forget();
    Place(row.E, row.D);
    ExpectPairAt(EmsMapBlock(Pair), row.G);
    // Both pages of the pair are now the two most recently used.
    EXPECT_EQ(PhysAtRank(0), row.G + 1);
    EXPECT_EQ(PhysAtRank(1), row.G);
  }
  EXPECT_TRUE(Reported.empty());
}

TEST_F(HeapMapTest, PairWithOnePageShownKeepsThatPageWhereItCan) {
  struct Case {
    int E, D, G;
  } cases[] = {
      {-1, 1, 0}, {-1, 3, 2},  // P2 odd: P1 goes below it
      {-1, 0, 0}, {-1, 2, 2},  // P2 even: both are mapped over it
      {0, -1, 0}, {2, -1, 2},  // P1 even: P2 goes above it
      {1, -1, 0}, {3, -1, 2},  // P1 odd: moved down through the swap page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("P1 at " + std::to_string(c.E) + ", P2 at " + std::to_string(c.D));
    Forget();
    Place(c.E, c.D);
    ExpectPairAt(EmsMapBlock(Pair), c.G);
  }
  EXPECT_TRUE(Reported.empty());
}

TEST_F(HeapMapTest, UnmappedPairGoesToAnEvenPageWhosePartnerIsNotMostRecent) {
  struct Case {
    const char* What;
    std::vector<int> Touches;  // physical pages shown again, the last is most recent
    int G;
  } cases[] = {
      {"least recent 0 qualifies", {}, 0},
      {"partner of 0 is most recent: 2", {0, 2, 3, 1}, 2},
      {"least recent two odd: second most recent", {3, 1, 2, 0}, 2},
      {"least recent odd, next 0", {1, 0, 3, 2}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Forget();
    for (uint16_t h = 3; h <= 6; ++h) ASSERT_EQ(Show(h), h - 3);  // fillers in 0 to 3
    for (int x : c.Touches) Show(static_cast<uint16_t>(x + 3));
    ExpectPairAt(EmsMapBlock(Pair), c.G);
  }
}

TEST_F(HeapMapTest, FailedMapsReportTheirStepAndLeaveTheMapTrue) {
  struct Case {
    const char* What;
    int E, D;
    uint32_t FailingMap;  // which 44h call of the EmsMapBlock fails
    uint16_t Code;
  } cases[] = {
      {"P1 below an odd P2", -1, 1, 1, 140},
      {"P1 over an even P2", -1, 0, 1, 141},
      {"P2 above it", -1, 0, 2, 142},
      {"P1 of an unmapped pair", -1, -1, 1, 143},
      {"P2 of an unmapped pair", -1, -1, 2, 144},
      {"P2 above an even P1", 0, -1, 1, 144},
      {"swap page into an odd P1", 1, -1, 1, 147},
      {"P1 down from odd", 1, -1, 2, 148},
      {"swap in a rotation", 3, 0, 1, 146},
      {"second step of a rotation", 3, 0, 2, 146},
      {"third step of a rotation", 3, 0, 3, 146},
      {"last step of a rotation", 3, 0, 4, 146},
      {"last step of a swap", 1, 0, 3, 146},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Forget();
    Place(c.E, c.D);
    Reported.clear();
    ArmEmsFault(0x44, c.FailingMap, 0x80);
    EXPECT_TRUE(IsNilPointer(EmsMapBlock(Pair)));
    EXPECT_EQ(Reported, std::vector<uint16_t>{c.Code});
    DisarmEmsFaults();
    ExpectMapTrueAndPagesIntact();
    // The next map finds its way from whatever the failure left.
    const FarPointer at = EmsMapBlock(Pair);
    ExpectPairAt(at, at.Offset / 16384);
  }
  EmsState.PhysMap = {};
  Reported.clear();
  ArmEmsFault(0x44, 1, 0x80);
  EXPECT_TRUE(IsNilPointer(EmsMapBlock(EmsBlockRef{4, 0})));
  EXPECT_EQ(Reported, std::vector<uint16_t>{145});
  ExpectMapTrueAndPagesIntact();
}

TEST_F(HeapMapTest, DamagedReferencesMapNothing) {
  const EmsBlockRef refs[] = {{0, 5},      {9, 0},      {1, 0x0100},     {0x0001, 0x0300},
                              {0x0900, 0}, {0x0101, 0}, {0x0102, 0x0100}};
  const uint32_t maps = EmsFunctionCallCount(0x44);
  for (const EmsBlockRef& ref : refs) {
    Reported.clear();
    EXPECT_TRUE(IsNilPointer(EmsMapBlock(ref)));
    EXPECT_EQ(Reported, std::vector<uint16_t>{133});
  }
  EXPECT_EQ(EmsFunctionCallCount(0x44), maps);
  ExpectMapTrueAndPagesIntact();
}

TEST_F(HeapMapTest, SaveSlotsGiveBackTheMappingAndTheHeapsKnowledgeOfIt) {
  Show(1);
  Show(2);
  const uint8_t slot = EmsSaveMapping();
  EXPECT_EQ(slot, 1);
  Show(3);
  Show(4);
  Show(5);
  Show(6);
  EmsRestoreMapping(slot);
  EXPECT_EQ(PhysicalOf(1), 0);
  EXPECT_EQ(PhysicalOf(2), 1);
  EXPECT_EQ(PhysicalOf(6), -1);
  const uint32_t maps = EmsFunctionCallCount(0x44);
  EXPECT_EQ(Show(2), 1);  // known again: no call
  EXPECT_EQ(EmsFunctionCallCount(0x44), maps);
  EXPECT_EQ(Show(7), 2);  // the order came back too: 2 was the least recent then
  ExpectMapTrueAndPagesIntact();
  EXPECT_TRUE(Reported.empty());
}

TEST_F(HeapMapTest, NinthSaveWithoutARestoreIsError111) {
  for (uint8_t expected = 1; expected <= 8; ++expected) EXPECT_EQ(EmsSaveMapping(), expected);
  EXPECT_TRUE(Reported.empty());
  EXPECT_EQ(EmsSaveMapping(), 255);
  EXPECT_EQ(Reported, std::vector<uint16_t>{111});
  EmsRestoreMapping(4);
  EXPECT_EQ(EmsSaveMapping(), 4);
}

TEST_F(HeapMapTest, BadSlotsAndFailedSavesChangeNothing) {
  const auto handlesBefore = EmsState.Handles;
  for (int slot : {0, 9, 10, 200, 255}) {
    Reported.clear();
    EmsRestoreMapping(static_cast<uint8_t>(slot));
    EXPECT_EQ(Reported, std::vector<uint16_t>{113}) << slot;
  }
  Reported.clear();
  EmsRestoreMapping(2);  // nothing saved there
  EXPECT_EQ(Reported, std::vector<uint16_t>{112});
  Reported.clear();
  ArmEmsFault(0x47, 1, 0x80);
  EXPECT_EQ(EmsSaveMapping(), 255);
  EXPECT_EQ(Reported, std::vector<uint16_t>{110});
  for (size_t i = 0; i < handlesBefore.size(); ++i) {
    EXPECT_EQ(EmsState.Handles[i].Saved, handlesBefore[i].Saved) << i;
    EXPECT_EQ(EmsState.Handles[i].Handle, handlesBefore[i].Handle) << i;
  }
  const uint8_t slot = EmsSaveMapping();
  EXPECT_EQ(slot, 1);  // the failed save left slot 1 free
  Reported.clear();
  ArmEmsFault(0x48, 1, 0x80);
  EmsRestoreMapping(slot);
  EXPECT_EQ(Reported, std::vector<uint16_t>{112});
  EXPECT_TRUE(HandleEntry(slot).Saved);
  Reported.clear();
  EmsRestoreMapping(slot);
  EXPECT_TRUE(Reported.empty());
  EXPECT_FALSE(HandleEntry(slot).Saved);
}

}  // namespace
}  // namespace emstest
