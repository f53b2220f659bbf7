// The ring of slots in order of use: hits, misses, reuse of the least recently used slot,
// and giving up the pages of one store.
#include <algorithm>

#include "engine/engine_state.h"
#include "engine/pagebuffer/pagebuffer.h"
#include "page_fixture.h"
#include "platform/dos/emulated_dos.h"
#include "platform/runtime/heap.h"

using namespace offsweep;

namespace pagetest {
namespace {

using PageRing = PageTest;

TEST_F(PageRing, TheNinthPageTakesTheLeastRecentlyUsedSlot) {
  StoreHandle store = OpenPagesStore("A", {{}});
  for (int32_t n = 1; n <= 9; ++n) Fetch(store, n, 1);
  EXPECT_EQ(RingPages(), (std::vector<int32_t>{102, 103, 104, 105, 106, 107, 108, 109}));
  uint64_t reads = HostReads();
  Fetch(store, 1, 1);
  EXPECT_EQ(HostReads(), reads + 1);  // page 1 had gone: read again, into page 2's slot
  EXPECT_EQ(RingPages(), (std::vector<int32_t>{103, 104, 105, 106, 107, 108, 109, 101}));
}

TEST_F(PageRing, AHitReadsNothingAndMovesOnlyItsSlot) {
  StoreHandle store = OpenPagesStore("A", {{}});
  for (int32_t n = 1; n <= 8; ++n) Fetch(store, n, 1);
  uint8_t* frameOf3 = FetchPage(store, 3, 1);
  for (int32_t n : {4, 5, 6, 7, 8}) Fetch(store, n, 1);
  struct {
    int32_t Page;
    std::vector<int32_t> Ring;
  } const hits[] = {
      {8, {101, 102, 103, 104, 105, 106, 107, 108}},  // the most recent: nothing moves
      {3, {101, 102, 104, 105, 106, 107, 108, 103}},
      {1, {102, 104, 105, 106, 107, 108, 103, 101}},  // the head: Engine.RingHead moves on
      {7, {102, 104, 105, 106, 108, 103, 101, 107}},
  };
  ASSERT_EQ(RingPages(), hits[0].Ring);
  uint64_t calls = GetDosCallCounts().Calls;
  for (const auto& hit : hits) {
    Fetch(store, hit.Page, 1);
    EXPECT_EQ(RingPages(), hit.Ring) << "after page " << hit.Page;
  }
  EXPECT_EQ(GetDosCallCounts().Calls, calls);
  EXPECT_EQ(FetchPage(store, 3, 1), frameOf3);
}

TEST_F(PageRing, TheSamePageNumberOfTwoKeysOrTwoStoresIsTwoPages) {
  StoreHandle a = OpenPagesStore("A", {{10, 4, 1}, {30, 4, 2}});
  StoreHandle b = OpenPagesStore("B", {{10, 4, 1}});
  uint8_t* a1 = Fetch(a, 2, 1);
  uint8_t* a2 = Fetch(a, 2, 2);
  uint8_t* b1 = Fetch(b, 2, 1);
  EXPECT_NE(a1, a2);
  EXPECT_NE(a1, b1);
  EXPECT_NE(a2, b1);
  EXPECT_EQ(FrameItemCount(a2), 2);
  EXPECT_EQ(RingOwners(),
            (std::vector<StoreBlock*>{nullptr, nullptr, nullptr, nullptr, nullptr, a, a, b}));
  uint64_t reads = HostReads();
  EXPECT_EQ(FetchPage(a, 2, 1), a1);
  EXPECT_EQ(FetchPage(b, 2, 1), b1);
  EXPECT_EQ(HostReads(), reads);
}

TEST_F(PageRing, ClosingOneOfTwoStoresPutsItsFreedSlotsAtTheHead) {
  StoreHandle a = nullptr;
  StoreHandle b = nullptr;
  OpenTwoInterleaved(a, b);
  uint32_t heapFree = HeapFreeTotal();
  CloseStore(Stores[0]);  // a
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  EXPECT_EQ(RingPages(), (std::vector<int32_t>{0, 0, 0, 0, 101, 102, 103, 104}));
  EXPECT_EQ(RingOwners(),
            (std::vector<StoreBlock*>{nullptr, nullptr, nullptr, nullptr, b, b, b, b}));
  EXPECT_GT(HeapFreeTotal(), heapFree);  // the store's own blocks went back
  // The next misses reuse the freed slots before any page of the other store.
  for (int32_t n = 5; n <= 8; ++n) Fetch(b, n, 1);
  EXPECT_EQ(RingPages(), (std::vector<int32_t>{101, 102, 103, 104, 105, 106, 107, 108}));
}

TEST_F(PageRing, ForgottenPagesLeaveTheirSlotsInPlace) {
  StoreHandle a = nullptr;
  StoreHandle b = nullptr;
  OpenTwoInterleaved(a, b);
  for (PageSlot* slot : Engine.SlotTable) {
    if (slot != nullptr && slot->Owner == a) slot->Dirty = slot->Logged = true;
  }
  Bytes before = IndexFile("A");
  ForgetStorePages(a);
  EXPECT_EQ(RingOwners(),
            (std::vector<StoreBlock*>{nullptr, b, nullptr, b, nullptr, b, nullptr, b}));
  for (PageSlot* slot : Engine.SlotTable) {
    if (slot == nullptr) continue;
    EXPECT_FALSE(slot->Dirty);
    EXPECT_FALSE(slot->Logged);
  }
  EXPECT_EQ(IndexFile("A"), before);  // nothing written
  uint64_t reads = HostReads();
  Fetch(a, 1, 1);  // read again, into the head slot
  EXPECT_EQ(HostReads(), reads + 1);
}

TEST_F(PageRing, AFailedReadLeavesTheReusedSlotFree) {
  StoreHandle store = OpenPagesStore("A", {{}});
  for (int32_t n = 1; n <= 8; ++n) Fetch(store, n, 1);
  struct {
    DosFault Fault;
    uint16_t Code;
  } const cases[] = {{{1, 0x3F, DosFaultKind::DosError, 5}, ResultDosError},
                     {{1, 0x3F, DosFaultKind::ShortCount, 100}, ResultReadShort},
                     {{1, 0x3F, DosFaultKind::CriticalError, 2}, ResultDriveNotReady}};
  for (const auto& c : cases) {
    int32_t headPage = Engine.RingHead->PageNo;
    ArmDosFault(c.Fault);
    ClearResult();
    EXPECT_EQ(FetchPage(store, 12, 1), nullptr);
    EXPECT_EQ(Outcome.LastResult, c.Code);
    EXPECT_EQ(Engine.RingHead->Owner, nullptr);  // not taken for the page it held
    EXPECT_EQ(OpenDosHandleCount(), 2);
    // The page that slot held is read again, whole.
    uint64_t reads = HostReads();
    Fetch(store, headPage, 1);
    EXPECT_EQ(HostReads(), reads + 1);
  }
  // A page past the end of the index file is a short read.
  ClearResult();
  EXPECT_EQ(FetchPage(store, 40, 1), nullptr);
  EXPECT_EQ(Outcome.LastResult, ResultReadShort);
  EXPECT_EQ(Engine.RingHead->Owner, nullptr);
}

TEST_F(PageRing, PagesThatNoIndexHoldsAreRefusedBeforeTheyAreUnpacked) {
  StoreHandle store = OpenPagesStore("A", {{10, 3, 1}});
  std::vector<testkit::BuiltKey>& keys = Keys[0];
  Bytes image = IndexFile("A");
  testkit::PutLe16(image, testkit::PageOffsetOf(keys, 1, 2), 63);
  testkit::WriteHostFile(env.Path("A.IX"), image);
  ClearResult();
  EXPECT_EQ(FetchPage(store, 2, 1), nullptr);
  EXPECT_EQ(Outcome.LastResult, ResultDamagedIndex);
  EXPECT_EQ(Engine.RingHead->Owner, nullptr);
  for (int32_t pageNo : {0, -1}) {
    ClearResult();
    EXPECT_EQ(FetchPage(store, pageNo, 1), nullptr);
    EXPECT_EQ(Outcome.LastResult, ResultDamagedIndex);
  }
  for (uint16_t keyNo : {uint16_t{0}, uint16_t{2}}) {
    ClearResult();
    EXPECT_EQ(FetchPage(store, 1, keyNo), nullptr);
    EXPECT_EQ(Outcome.LastResult, ResultBadKeyNumber);
  }
  Fetch(store, 3, 1);
}

// A dirty page (nothing in the system makes one; the test marks a frame it has changed)
// is written before its slot is reused. A failed write keeps the page whole and dirty.
TEST_F(PageRing, ADirtyPageIsWrittenBeforeItsSlotIsReused) {
  StoreHandle store = OpenPagesStore("A", {{10, 12, 3}});
  uint8_t* frame = Fetch(store, 1, 1);
  PageSlot* slot = FrameSlot(frame);
  ASSERT_NE(slot, nullptr);
  frame[WorkingItemOffset(3)] = 0x77;  // item 3's RecNo, low byte
  Bytes working = MeaningfulBytes(frame, 10);
  slot->Dirty = true;
  for (int32_t n = 2; n <= 8; ++n) Fetch(store, n, 1);
  ASSERT_EQ(Engine.RingHead, slot);

  Bytes before = IndexFile("A");
  ArmDosFault({1, 0x40, DosFaultKind::DosError, 5});
  ClearResult();
  EXPECT_EQ(FetchPage(store, 9, 1), nullptr);
  EXPECT_EQ(Outcome.LastResult, ResultDosError);
  EXPECT_EQ(IndexFile("A"), before);
  EXPECT_EQ(slot->Owner, store);
  EXPECT_TRUE(slot->Dirty);
  EXPECT_EQ(MeaningfulBytes(frame, 10), working);  // back in the working layout
  uint64_t reads = HostReads();
  EXPECT_EQ(FetchPage(store, 1, 1), frame);  // still found, whole
  EXPECT_EQ(HostReads(), reads);

  for (int32_t n = 2; n <= 8; ++n) Fetch(store, n, 1);
  Fetch(store, 9, 1);
  Bytes after = IndexFile("A");
  size_t at = testkit::PageOffsetOf(Keys[0], 1, 1);
  EXPECT_EQ(after[at + 6 + 2 * 19], 0x77);  // item 3 packed at 6 + 2 * (10 + 9)
  after[at + 6 + 2 * 19] = before[at + 6 + 2 * 19];
  EXPECT_EQ(after, before);  // and nothing else changed
}

TEST_F(PageRing, FlushWritesTheStoresDirtyPagesAndStopsAtAFailedWrite) {
  StoreHandle a = nullptr;
  StoreHandle b = nullptr;
  OpenTwoInterleaved(a, b);
  for (PageSlot* slot : Engine.SlotTable) {
    if (slot != nullptr && slot->Owner != nullptr) {
      uint8_t* frame = FrameAddress(slot);
      frame[WorkingItemOffset(1)] ^= 0xFF;
      slot->Dirty = true;
    }
  }
  Bytes aBefore = IndexFile("A");
  Bytes bBefore = IndexFile("B");
  ArmDosFault({2, 0x40, DosFaultKind::DosError, 5});
  EXPECT_FALSE(FlushStorePages(a, true));
  EXPECT_EQ(Outcome.LastResult, ResultDosError);
  // The first page was written and released; the rest of the store's pages still held,
  // and the ring not gathered.
  EXPECT_EQ(RingOwners(), (std::vector<StoreBlock*>{nullptr, b, a, b, a, b, a, b}));
  EXPECT_NE(IndexFile("A"), aBefore);
  EXPECT_EQ(IndexFile("B"), bBefore);

  ClearResult();
  EXPECT_TRUE(FlushStore(a, true));
  EXPECT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  EXPECT_EQ(RingOwners(),
            (std::vector<StoreBlock*>{nullptr, nullptr, nullptr, nullptr, b, b, b, b}));
  Bytes aAfter = IndexFile("A");
  for (int32_t n = 1; n <= 4; ++n) {
    size_t at = testkit::PageOffsetOf(Keys[0], 1, n) + 6;
    EXPECT_EQ(aAfter[at], static_cast<uint8_t>(aBefore[at] ^ 0xFF)) << n;
    aAfter[at] = aBefore[at];
  }
  EXPECT_EQ(aAfter, aBefore);
  EXPECT_EQ(IndexFile("B"), bBefore);
  for (PageSlot* slot : Engine.SlotTable) {
    if (slot != nullptr && slot->Owner == b) slot->Dirty = false;
  }
}

TEST_F(PageRing, FlushStoreWritesOnlyChangedKeyHeadersAndStopsAtAFailedOne) {
  StoreHandle store = OpenPagesStore("A", {{}, {20, 2, 1}, {5, 2, 1}});
  Bytes before = IndexFile("A");
  store->KeyTable[2]->HeaderChanged = true;
  store->KeyTable[2]->FreeCount = 7;
  store->KeyTable[3]->HeaderChanged = true;
  store->KeyTable[3]->FreeCount = 9;
  ArmDosFault({2, 0x40, DosFaultKind::DosError, 5});  // key 3's header
  EXPECT_FALSE(FlushStore(store, true));
  EXPECT_EQ(Outcome.LastResult, ResultDosError);
  Bytes after = IndexFile("A");
  std::vector<testkit::KeyFileHeader> headers = testkit::HeadersOf(Keys[0]);
  size_t key2 = static_cast<size_t>(testkit::ColumnOffsetOf(headers, 2));
  EXPECT_EQ(after[key2 + 4], 7);
  after[key2 + 4] = before[key2 + 4];
  EXPECT_EQ(after, before);
  EXPECT_FALSE(store->KeyTable[2]->HeaderChanged);
  EXPECT_FALSE(store->KeyTable[3]->HeaderChanged);  // cleared before its write was tried
}

TEST_F(PageRing, AFrameWhoseBackLinkNamesNoSlotIsNotWritten) {
  StoreHandle store = OpenPagesStore("A", {{}});
  uint8_t* frame = Fetch(store, 1, 1);
  PageSlot* slot = FrameSlot(frame);
  ASSERT_NE(slot, nullptr);
  slot->Dirty = true;
  Bytes before = IndexFile("A");
  for (uint32_t link : {0u, 9u, 0xFFFFFFFFu, 2u}) {
    uint8_t saved[4];
    std::copy(frame + FrameBackLinkOffset, frame + PageFrameSize, saved);
    frame[FrameBackLinkOffset] = static_cast<uint8_t>(link);
    frame[FrameBackLinkOffset + 1] = static_cast<uint8_t>(link >> 8);
    frame[FrameBackLinkOffset + 2] = static_cast<uint8_t>(link >> 16);
    frame[FrameBackLinkOffset + 3] = static_cast<uint8_t>(link >> 24);
    EXPECT_EQ(FrameSlot(frame), nullptr) << link;
    ClearResult();
    EXPECT_FALSE(WritePage(frame, true)) << link;
    EXPECT_EQ(Outcome.LastResult, ResultDamagedIndex) << link;
    std::copy(saved, saved + 4, frame + FrameBackLinkOffset);
  }
  EXPECT_EQ(IndexFile("A"), before);
  slot->KeyNo = 5;  // a key the store does not have
  ClearResult();
  EXPECT_FALSE(WritePage(frame, true));
  EXPECT_EQ(Outcome.LastResult, ResultBadKeyNumber);
  EXPECT_EQ(IndexFile("A"), before);
  slot->KeyNo = 1;
  slot->Dirty = false;
}

// A long mixed run of fetches over two stores and two keys, against a list kept in order
// of use: every hit reads nothing and moves only its page to the most recent end, every miss
// reads once and takes the place of the least recently used page (free slots first), and
// the ring's backward links stay the mirror of its forward links.
TEST_F(PageRing, AMixedRunOfFetchesKeepsTheOrderOfUse) {
  StoreHandle a = OpenPagesStore("A", {{10, 6, 1}, {30, 6, 2}});
  StoreHandle b = OpenPagesStore("B", {{1, 6, 3}});
  struct Page {
    StoreBlock* Owner;
    uint16_t KeyNo;
    int32_t PageNo;
    bool operator==(const Page&) const = default;
  };
  std::vector<Page> order(Engine.SlotCount,
                          Page{nullptr, 0, 0});  // from Engine.RingHead: least recent first
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  };
  for (int round = 0; round < 400; ++round) {
    uint32_t pick = next(3);
    Page wanted{pick == 2 ? b : a, static_cast<uint16_t>(pick == 1 ? 2 : 1),
                static_cast<int32_t>(1 + next(6))};
    auto found = std::find(order.begin(), order.end(), wanted);
    bool hit = found != order.end();
    if (hit) {
      order.erase(found);
    } else {
      order.erase(order.begin());
    }
    order.push_back(wanted);

    uint64_t reads = HostReads();
    Fetch(wanted.Owner, wanted.PageNo, wanted.KeyNo);
    ASSERT_EQ(HostReads() - reads, hit ? 0u : 1u) << "round " << round;
    std::vector<Page> ring;
    const PageSlot* slot = Engine.RingHead;
    for (uint16_t n = 0; n < Engine.SlotCount; ++n, slot = slot->Next) {
      ring.push_back(slot->Owner == nullptr ? Page{nullptr, 0, 0}
                                            : Page{slot->Owner, slot->KeyNo, slot->PageNo});
      ASSERT_EQ(slot->Next->Prev, slot) << "round " << round;
    }
    ASSERT_EQ(slot, Engine.RingHead);
    ASSERT_TRUE(ring == order) << "round " << round;
  }
}

}  // namespace
}  // namespace pagetest
