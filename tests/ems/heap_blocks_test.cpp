// Getting and freeing blocks: where a block is carved from, how freed units merge, the
// checks that keep a bad size or reference from touching the run table, the error function,
// and failures of the manager while the run table is shown.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ems/ems_driver.h"
#include "tests/ems/ems_fixture.h"

using namespace offsweep;

namespace emstest {
namespace {

using HeapBlocksTest = EmsTest;

EmsBlockRef Get(uint16_t size) {
  EmsBlockRef ref;
  EmsGetBlock(ref, size);
  return ref;
}

void ExpectRef(EmsBlockRef ref, uint16_t first, uint16_t second) {
  EXPECT_EQ(ref.First, first);
  EXPECT_EQ(ref.Second, second);
}

TEST_F(HeapBlocksTest, FrameSizedBlocksComeFromTheEndOfTheFirstRun) {
  StartHeap(64);  // 60 usable pages: handles 1 to 4 of 7 pages, 5 to 8 of 8
  for (uint16_t i = 0; i < 6; ++i) {
    ExpectRef(Get(2436), 1, static_cast<uint16_t>(217 - 39 * i));
  }
  const RunEntry first = RunTable()[0];
  EXPECT_EQ(first.FirstUnit, 0);
  EXPECT_EQ(first.Count, 22);
  ExpectRef(Get(2436), 1, 1 * 256 + 217);  // a seventh does not fit the 22 units left
  ExpectRef(Get(22 * 64), 1, 0);           // but a block of 22 units takes them all
  EXPECT_EQ(RunTable().size(), 59u);
  EXPECT_EQ(FreeUnits(), 60u * 256 - 7 * 39 - 22);
  EXPECT_TRUE(Reported.empty());
}

TEST_F(HeapBlocksTest, FreeBetweenTwoRunsMergesThemIntoOne) {
  StartHeap(12);
  const EmsBlockRef a = Get(2436);  // units 217..255
  const EmsBlockRef b = Get(2436);  // 178..216
  const EmsBlockRef c = Get(2436);  // 139..177
  EmsFreeBlock(a, 2436);
  EmsFreeBlock(c, 2436);
  const size_t before = RunTable().size();
  EmsFreeBlock(b, 2436);
  const std::vector<RunEntry> runs = RunTable();
  EXPECT_EQ(runs.size(), before - 1);
  EXPECT_EQ(runs.size(), 8u);
  for (const RunEntry& run : runs) {
    EXPECT_EQ(run.FirstUnit, 0);
    EXPECT_EQ(run.Count, 256);
  }
  EXPECT_TRUE(Reported.empty());
}

TEST_F(HeapBlocksTest, TwoPageBlockTakesAWholePageAndTheStartOfAnother) {
  StartHeap(12);  // eight data handles of one page each
  const EmsBlockRef big = Get(16385);
  ExpectRef(big, 1 * 256 + 2, 0);  // first page: handle 1 page 0; second: handle 2 page 0
  EXPECT_EQ(FreeUnits(), 6u * 256 + 255);
  EmsFreeBlock(big, 16385);
  EXPECT_EQ(FreeUnits(), 8u * 256);
  EXPECT_EQ(RunTable().size(), 8u);

  // With the first page partly used, its free run still starts at unit 0 and serves as the
  // second page of a block.
  EmsHeapShutDown(8);
  EmsState.Ready = false;
  ASSERT_TRUE(EmsHeapStart(0));
  const EmsBlockRef small = Get(2436);
  const EmsBlockRef pair = Get(16385);
  ExpectRef(small, 1, 217);
  ExpectRef(pair, 2 * 256 + 1, 0);
  const RunEntry rest = RunTable()[0];
  EXPECT_EQ(rest.HandleIndex, 1);
  EXPECT_EQ(rest.FirstUnit, 1);
  EXPECT_EQ(rest.Count, 216);
  // The whole page is the one that moved into the removed entry's place (handle 8); the
  // search for the second page passes over it and takes handle 3.
  ExpectRef(Get(32768), 8 * 256 + 3, 0);
  EXPECT_TRUE(Reported.empty());
}

TEST_F(HeapBlocksTest, BadSizesAndReferencesTouchNothing) {
  StartHeap(12);
  const EmsBlockRef one = Get(2436);
  const EmsBlockRef two = Get(20000);
  const std::vector<RunEntry> runsBefore = RunTable();
  const uint32_t freeBefore = FreeUnits();
  struct Case {
    const char* What;
    EmsBlockRef Ref;
    uint16_t Size;
    uint16_t Code;
  } cases[] = {
      {"size above 32768", one, 32769, 120},
      {"no block", EmsBlockRef{}, 100, 130},
      {"one-page reference of a two-page size", one, 20000, 131},
      {"two-page reference of a one-page size", two, 2436, 132},
      {"handle index 0", EmsBlockRef{0, 5}, 64, 133},
      {"handle index 9", EmsBlockRef{9, 0}, 64, 133},
      {"handle index 255", EmsBlockRef{255, 0x0100}, 64, 133},
      {"logical page past the handle", EmsBlockRef{1, 0x0100}, 64, 133},
      {"units past the end of the page", EmsBlockRef{1, 250}, 1000, 133},
      {"units that are free already", EmsBlockRef{3, 0}, 64, 133},
      {"units partly free already", EmsBlockRef{1, 200}, 2436, 133},
      {"two-page reference naming handle 9", EmsBlockRef{0x0901, 0}, 20000, 133},
      {"two-page reference naming handle 0", EmsBlockRef{0x0200, 0}, 20000, 133},
      {"two-page reference with one page twice", EmsBlockRef{0x0101, 0}, 20000, 133},
      {"pages of a pair that are free", EmsBlockRef{0x0103, 0}, 20000, 133},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Reported.clear();
    EmsFreeBlock(c.Ref, c.Size);
    EXPECT_EQ(Reported, std::vector<uint16_t>{c.Code});
    EXPECT_EQ(FreeUnits(), freeBefore);
    EXPECT_EQ(RunTable().size(), runsBefore.size());
  }
  Reported.clear();
  EmsBlockRef ref{7, 7};
  EmsGetBlock(ref, 32769);
  EXPECT_TRUE(IsNoBlock(ref));
  EmsGetBlock(ref, 0);
  EXPECT_TRUE(IsNoBlock(ref));
  EmsFreeBlock(one, 0);  // size 0: nothing
  EXPECT_EQ(Reported, std::vector<uint16_t>{120});
  // A double free is refused the second time.
  Reported.clear();
  EmsFreeBlock(one, 2436);
  EmsFreeBlock(one, 2436);
  EmsFreeBlock(two, 20000);
  EmsFreeBlock(two, 20000);
  EXPECT_EQ(Reported, (std::vector<uint16_t>{133, 133}));
  EXPECT_EQ(FreeUnits(), 8u * 256);
}

int ErrorAnswer = 1;
std::vector<uint16_t> ErrorSizes;
EmsBlockRef Spare;
int AnswerFromList(uint16_t size) {
  ErrorSizes.push_back(size);
  return ErrorAnswer;
}
int FreeSpareAndRetry(uint16_t size) {
  ErrorSizes.push_back(size);
  if (IsNoBlock(Spare)) return 1;
  EmsFreeBlock(Spare, 16384);
  Spare = EmsBlockRef{};
  return 2;
}
int GetInsideThenFree(uint16_t size) {
  ErrorSizes.push_back(size);
  if (size == 32768) return 1;  // the nested call: give up
  if (IsNoBlock(Spare)) return 1;
  EmsBlockRef inner;
  EmsGetBlock(inner, 32768);
  EXPECT_TRUE(IsNoBlock(inner));
  EmsFreeBlock(Spare, 16000);
  Spare = EmsBlockRef{};
  return 2;
}
int TryToMap(uint16_t size) {
  ErrorSizes.push_back(size);
  EXPECT_TRUE(IsNilPointer(EmsMapBlock(EmsBlockRef{1, 0})));
  return 1;
}

TEST_F(HeapBlocksTest, ErrorFunctionDecidesWhatAFullHeapDoes) {
  StartHeap(12);
  std::vector<EmsBlockRef> pages;
  for (int i = 0; i < 8; ++i) pages.push_back(Get(16384));
  ASSERT_FALSE(IsNoBlock(pages.back()));
  ErrorSizes.clear();

  EXPECT_TRUE(IsNoBlock(Get(100)));  // no function: give up quietly
  EXPECT_TRUE(Reported.empty());

  EmsState.ErrorFunc = AnswerFromList;
  ErrorAnswer = 0;
  EXPECT_TRUE(IsNoBlock(Get(100)));
  EXPECT_EQ(Reported, std::vector<uint16_t>{121});
  ErrorAnswer = 7;
  EXPECT_TRUE(IsNoBlock(Get(1)));
  EXPECT_EQ(ErrorSizes, (std::vector<uint16_t>{128, 64}));  // sizes rounded to units

  // Answer 2 looks again: the function made room by freeing a page from inside.
  Spare = pages[3];
  EmsState.ErrorFunc = FreeSpareAndRetry;
  ErrorSizes.clear();
  const EmsBlockRef again = Get(16000);
  ExpectRef(again, pages[3].First, static_cast<uint16_t>(pages[3].Second + 6));
  EXPECT_EQ(ErrorSizes.size(), 1u);

  // The function may ask for a block itself and so be called again inside; the run table
  // stays shown until the outermost call returns.
  Spare = again;
  EmsState.ErrorFunc = GetInsideThenFree;
  ErrorSizes.clear();
  Reported.clear();
  const EmsBlockRef afterNested = Get(16000);
  EXPECT_FALSE(IsNoBlock(afterNested));
  EXPECT_EQ(ErrorSizes, (std::vector<uint16_t>{16000, 32768}));
  EXPECT_TRUE(Reported.empty());

  EmsState.ErrorFunc = TryToMap;
  Reported.clear();
  EXPECT_TRUE(IsNoBlock(Get(1000)));
  EXPECT_EQ(Reported, std::vector<uint16_t>{60});
  EmsState.ErrorFunc = nullptr;
  // The caller's mapping and the saved table mapping are as between any two operations.
  EXPECT_TRUE(EmsSavedMapPresent(HandleEntry(TableEntry).Handle));
  EXPECT_FALSE(EmsSavedMapPresent(HandleEntry(SwapEntry).Handle));
}

// The run table is reached through one save and one restore of the mapping each way, never
// by mapping its four pages.
TEST_F(HeapBlocksTest, ReachingTheRunTableCostsASaveAndARestore) {
  StartHeap(12);
  EmsBlockRef block;
  for (bool freeing : {false, true}) {
    SCOPED_TRACE(freeing ? "free" : "get");
    const uint32_t maps = EmsFunctionCallCount(0x44);
    const uint32_t saves = EmsFunctionCallCount(0x47);
    const uint32_t restores = EmsFunctionCallCount(0x48);
    if (freeing) {
      EmsFreeBlock(block, 2436);
    } else {
      block = Get(2436);
    }
    EXPECT_EQ(EmsFunctionCallCount(0x44), maps);
    EXPECT_EQ(EmsFunctionCallCount(0x47), saves + 2);
    EXPECT_EQ(EmsFunctionCallCount(0x48), restores + 2);
  }
  EXPECT_TRUE(Reported.empty());
}

TEST_F(HeapBlocksTest, GetAndFreeLeaveTheCallersMappingAlone) {
  InstallEmsManager(Settings(30));
  const uint16_t own = EmsAllocate(2);
  ASSERT_TRUE(EmsHeapStart(0));
  Registers regs;
  ClearRegisters(regs);
  regs.AX = 1;
  regs.BX = 1;
  regs.DX = own;
  ASSERT_EQ(EmsCall(0x44, regs), 0);
  const EmsBlockRef block = Get(5000);
  EmsFreeBlock(block, 5000);
  EXPECT_TRUE(EmsMappedPage(1).Mapped);
  EXPECT_EQ(EmsMappedPage(1).Handle, own);
  EXPECT_EQ(EmsMappedPage(1).LogicalPage, 1);
  for (int x : {0, 2, 3}) EXPECT_FALSE(EmsMappedPage(x).Mapped) << x;
  EXPECT_TRUE(Reported.empty());
}

// Fails each save and restore that EmsGetBlock and EmsFreeBlock make, in turn: the error of
// that step is reported, the caller's mapping survives, and the heap goes on working with
// blocks that never overlap.
TEST_F(HeapBlocksTest, FailedMappingCallsAroundTheRunTableAreReportedAndSurvived) {
  struct Case {
    uint8_t Function;
    uint32_t
        Call;  // within one EmsGetBlock: 47h swap (1), 48h table (1), 47h table (2), 48h swap (2)
    uint16_t Code;
    bool Freeing;
  } cases[] = {
      {0x47, 1, 100, false}, {0x48, 1, 101, false}, {0x47, 2, 102, false}, {0x48, 2, 103, false},
      {0x47, 1, 100, true},  {0x48, 1, 101, true},  {0x47, 2, 102, true},  {0x48, 2, 103, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Function) + "/" + std::to_string(c.Call) +
                 (c.Freeing ? " free" : " get"));
    EmsState.Ready = false;
    InstallEmsManager(Settings(12));
    ASSERT_TRUE(EmsHeapStart(0));
    const EmsBlockRef kept = Get(8192);
    uint8_t* bytes = Mapped(kept, 8192);
    ASSERT_NE(bytes, nullptr);
    std::memset(bytes, 0x5A, 8192);
    const EmsBlockRef victim = Get(8192);
    Reported.clear();
    ArmEmsFault(c.Function, c.Call, 0x80);
    if (c.Freeing) {
      EmsFreeBlock(victim, 8192);
    } else {
      Get(8192);
    }
    EXPECT_EQ(Reported, std::vector<uint16_t>{c.Code});
    DisarmEmsFaults();
    Reported.clear();
    // The heap still works: new blocks do not overlap the kept one, whose bytes survive.
    for (int i = 0; i < 20; ++i) {
      const EmsBlockRef ref = Get(4096);
      if (IsNoBlock(ref)) break;
      uint8_t* fresh = Mapped(ref, 4096);
      ASSERT_NE(fresh, nullptr);
      std::memset(fresh, 0x11, 4096);
    }
    bytes = Mapped(kept, 8192);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8192), std::vector<uint8_t>(8192, 0x5A));
    EXPECT_TRUE(Reported.empty());
    EXPECT_FALSE(EmsSavedMapPresent(HandleEntry(SwapEntry).Handle));
    EmsHeapShutDown(8);
    EXPECT_EQ(EmsOpenHandleCount(), 0);
  }
}

}  // namespace
}  // namespace emstest
