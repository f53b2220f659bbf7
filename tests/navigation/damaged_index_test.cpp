// Indexes that no valid store has: every one gives a clear failure code, never a crash, an
// endless walk or a read outside a frame or the caller's variables.
#include <cstring>
#include <map>

#include "engine/engine_state.h"
#include "key_fixture.h"
#include "platform/base/little_endian.h"
#include "platform/dos/emulated_dos.h"
#include "platform/runtime/heap.h"

using namespace offsweep;

namespace navtest {
namespace {

using DamagedIndex = KeyTest;

// The example tree with one change made to page `pageNo`'s bytes in the index image.
Bytes ExampleImageWith(int32_t pageNo, size_t offset, const Bytes& bytes) {
  std::vector<testkit::BuiltKey> keys = {ToBuiltKey(ExampleTree())};
  Bytes image = testkit::MakeBTreeIndex(keys);
  testkit::PutBytes(image, testkit::PageOffsetOf(keys, 1, pageNo) + offset, bytes);
  return image;
}

TEST_F(DamagedIndex, APageWithMoreThan62ItemsIsRefused) {
  std::vector<testkit::BuiltKey> keys = {ToBuiltKey(ExampleTree())};
  for (uint16_t count : {uint16_t{63}, uint16_t{0xFFFF}}) {
    Bytes image = ExampleImageWith(2, 0, {LowByte(count), HighByte(count)});
    OpenImage(keys, image);
    RewindKey(Store, 1);
    EXPECT_FALSE(Step());
    EXPECT_EQ(Outcome.LastResult, ResultDamagedIndex) << count;
    EXPECT_FALSE(ResumeFrom("c", 0));
    EXPECT_EQ(Outcome.LastResult, ResultDamagedIndex) << count;
    // The other half of the tree is still readable.
    EXPECT_TRUE(ResumeFrom("m", 30));
    EXPECT_EQ(Current(), (Entry{"p", 40}));
    CloseStore(Store);
  }
}

TEST_F(DamagedIndex, AKeyLengthByteAboveTheKeyLengthIsNeverCopied) {
  // Item 1 of page 3 ("p"): its length byte at 6 + 8 says 200 characters.
  std::vector<testkit::BuiltKey> keys = {ToBuiltKey(ExampleTree())};
  OpenImage(keys, ExampleImageWith(3, 14, {200}));
  ASSERT_TRUE(ResumeFrom("d", 20));
  EXPECT_EQ(Current(), (Entry{"m", 30}));
  // The next entry is p, whose text cannot be handed out.
  std::memset(Text.Chars, '#', sizeof Text.Chars);
  Text.Length = 3;
  EXPECT_FALSE(Step());
  EXPECT_EQ(Outcome.LastResult, ResultDamagedIndex);
  EXPECT_EQ(Text.Length, 3);
  EXPECT_EQ(RecNo, 30);
  EXPECT_EQ(std::string(Text.Chars, sizeof Text.Chars), std::string(30, '#'));

  // The binary search compares with p when it looks for something after m.
  EXPECT_FALSE(ResumeFrom("q", 0));
  EXPECT_EQ(Outcome.LastResult, ResultDamagedIndex);
  // A length byte of 2 is within 30 but above the key's length of 1: refused as well.
  CloseStore(Store);
  OpenImage(keys, ExampleImageWith(3, 14, {2}));
  EXPECT_FALSE(ResumeFrom("q", 0));
  EXPECT_EQ(Outcome.LastResult, ResultDamagedIndex);
}

// A link back to a page already on the cursor's path is refused the moment the descent
// would enter it, before any entry is handed out twice.
TEST_F(DamagedIndex, ChildLinksBackToAnAncestorAreRefusedAtOnce) {
  HandKey key = ExampleTree();
  key.Pages[1].LeftChild = 1;       // page 2 leads back to the root
  key.Pages[2].Items[1].Child = 3;  // t's subtree is page 3 itself
  OpenKeys({ToBuiltKey(key)});
  RewindKey(Store, 1);
  EXPECT_FALSE(Step());  // root -> page 2 -> root: refused
  EXPECT_EQ(Outcome.LastResult, ResultDamagedIndex);
  EXPECT_EQ(Store->KeyTable[1]->Depth, 2);
  EXPECT_FALSE(Store->KeyTable[1]->CursorValid);

  EXPECT_FALSE(ResumeFrom("z", 0));  // root -> page 3 -> after t: page 3 again
  EXPECT_EQ(Outcome.LastResult, ResultDamagedIndex);
  EXPECT_FALSE(Store->KeyTable[1]->CursorValid);
}

// Nine distinct pages, each the LeftChild of the one before: deeper than the path holds, so
// the descent stops at eight levels without touching a ninth path entry.
TEST_F(DamagedIndex, ADescentDeeperThanEightLevelsStopsAtTheLimit) {
  HandKey key;
  key.KeyLength = 1;
  key.RootPage = 1;
  key.Pages.resize(9);
  for (int i = 0; i < 9; ++i) {
    key.Pages[i].LeftChild = i < 8 ? i + 2 : 0;
    key.Pages[i].Items = {{i + 1, 0, std::string(1, static_cast<char>('i' - i))}};
  }
  OpenKeys({ToBuiltKey(key)});
  RewindKey(Store, 1);
  EXPECT_FALSE(Step());
  EXPECT_EQ(Outcome.LastResult, ResultDamagedIndex);
  EXPECT_EQ(Store->KeyTable[1]->Depth, MaxPathDepth);
  EXPECT_FALSE(Store->KeyTable[1]->CursorValid);

  EXPECT_FALSE(ResumeFrom("", 0));  // the search runs left all the way down
  EXPECT_EQ(Outcome.LastResult, ResultDamagedIndex);
  EXPECT_EQ(Store->KeyTable[1]->Depth, MaxPathDepth);
}

// Eight full pages whose every child link names the next page: no page lies twice on one
// path, yet every subtree is the next page again, so a walk that only followed the links
// would hand out page 8's entries 63^7 times over (63 links a page). The walk ends at the
// first entry that does not come after the one handed out before it: page 8 in order, page
// 7's first item, then page 8's first entry again is refused.
TEST_F(DamagedIndex, SharedChildLinksEndTheWalkAtTheFirstEntryHandedOutAgain) {
  for (bool duplicates : {false, true}) {
    SCOPED_TRACE(duplicates ? "duplicates allowed" : "unique texts");
    HandKey key;
    key.KeyLength = 4;
    key.AllowDuplicates = duplicates;
    key.RootPage = 1;
    // With duplicates every text is the same and the record numbers give the order.
    key.Pages = testkit::PagesLinkingOnlyToTheNext(8, [duplicates](int p, int i) {
      std::string text =
          duplicates ? "x"
                     : std::string(1, static_cast<char>('a' + 8 - p)) + std::to_string(100 + i);
      return testkit::PageItem{(8 - p) * 100 + i + 1, 0, text};
    });
    OpenKeys({ToBuiltKey(key)});
    RewindKey(Store, 1);
    std::vector<Entry> walked;
    while (Step() && walked.size() <= 8 * 62) walked.push_back(Current());
    EXPECT_EQ(Outcome.LastResult, ResultDamagedIndex);
    ASSERT_EQ(walked.size(), 63u);
    EXPECT_EQ(walked[62], (Entry{duplicates ? "x" : "b100", 101}));
    EXPECT_EQ(Current(), walked.back()) << "the refused entry is not handed out";
    EXPECT_FALSE(Store->KeyTable[1]->CursorValid);

    // A rewind starts the order over.
    RewindKey(Store, 1);
    ASSERT_TRUE(Step());
    EXPECT_EQ(Current(), walked.front());
    CloseStore(Store);
  }
}

// An entry equal to the one handed out before it never comes after it in a key of unique
// texts; with duplicates allowed the record number decides. A locate starts the order over.
TEST_F(DamagedIndex, AnEntryThatDoesNotComeAfterTheLastIsRefused) {
  struct Case {
    bool Duplicates;
    std::string Text;  // of page 3's first item, which follows m/30
    int32_t RecNo;
    bool HandedOut;
  } const cases[] = {{false, "m", 40, false},
                     {true, "m", 40, true},
                     {true, "m", 30, false},
                     {true, "m", 29, false},
                     {false, "c", 40, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text + "/" + std::to_string(c.RecNo) + (c.Duplicates ? " dup" : ""));
    HandKey key = ExampleTree();
    key.AllowDuplicates = c.Duplicates;
    key.Pages[2].Items[0] = {c.RecNo, 0, c.Text};
    OpenKeys({ToBuiltKey(key)});
    RewindKey(Store, 1);
    for (int n = 0; n < 3; ++n) ASSERT_TRUE(Step());
    ASSERT_EQ(Current(), (Entry{"m", 30}));
    EXPECT_EQ(Step(), c.HandedOut);
    EXPECT_EQ(Outcome.LastResult, c.HandedOut ? 0 : ResultDamagedIndex);
    if (!c.HandedOut) {
      // Found again from m/30 by a locate, the same entry follows and is refused again; after
      // a locate from just past it the walk goes on.
      EXPECT_FALSE(Step());
      EXPECT_EQ(Outcome.LastResult, ResultDamagedIndex);
      ASSERT_TRUE(ResumeFrom("p", 0));
      EXPECT_EQ(Current(), (Entry{"t", 50}));
    }
    CloseStore(Store);
  }
}

// A page whose place leaves the signed 32-bit range (rows of 626 bytes here) is refused
// before any DOS call: wrapped, its position would land inside other rows of the file.
TEST_F(DamagedIndex, LinksToPagesThatCannotExistFail) {
  struct {
    int32_t Link;
    uint16_t Code;
    bool Reads;  // the failing fetch reaches DOS
  } const cases[] = {{50, ResultReadShort, true},         {-3, ResultDamagedIndex, false},
                     {1000, ResultReadShort, true},       {0x7FFFFFFF, ResultDosError, false},
                     {0x00400000, ResultDosError, false}, {3430484, ResultReadShort, true},
                     {3430485, ResultDosError, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Link);
    HandKey key = ExampleTree();
    key.Pages[0].Items[0].Child = c.Link;
    OpenKeys({ToBuiltKey(key)});
    ASSERT_TRUE(ResumeFrom("d", 20));
    EXPECT_EQ(Current(), (Entry{"m", 30}));
    const uint64_t callsBefore = GetDosCallCounts().Calls;
    EXPECT_FALSE(Step());
    EXPECT_EQ(Outcome.LastResult, c.Code);
    EXPECT_EQ(GetDosCallCounts().Calls > callsBefore, c.Reads);
    EXPECT_FALSE(Store->KeyTable[1]->CursorValid);
    CloseStore(Store);
  }
}

TEST_F(DamagedIndex, ARootPastTheEndOfTheFileFailsWithAShortRead) {
  HandKey key = ExampleTree();
  key.RootPage = 9;
  OpenKeys({ToBuiltKey(key)});
  RewindKey(Store, 1);
  EXPECT_FALSE(Step());
  EXPECT_EQ(Outcome.LastResult, ResultReadShort);
}

// A failed page read ends the step; the next step finds its place again from the variables,
// so a walk that meets a failure at every page read in turn still hands out every entry
// exactly once.
TEST_F(DamagedIndex, AWalkGoesOnAfterEachFailedReadWithoutLosingAnEntry) {
  testkit::BTreeKeyPlan plan;
  plan.KeyLength = 6;
  plan.ItemsPerPage = 3;
  for (int i = 0; i < 40; ++i) {
    plan.Entries.push_back(
        {std::string(1, static_cast<char>('A' + i / 10)) + std::to_string(i % 10), i + 1});
  }
  OpenKeys({testkit::BuildBTree(plan)});
  std::vector<Entry> expected;
  for (const auto& e : plan.Entries) expected.push_back({e.Text, e.RecNo});

  std::map<std::string, Bytes> files = testkit::SnapshotDirectory(env.Dir());
  for (uint64_t failAt = 1; failAt < 30; ++failAt) {
    Reopen();  // an empty cache: every page is read again
    RewindKey(Store, 1);
    Text.Assign("");
    RecNo = 0;
    ArmDosFault({failAt, 0x3F, DosFaultKind::DosError, 5});
    std::vector<Entry> walked;
    int failures = 0;
    while (true) {
      if (Step()) {
        walked.push_back(Current());
      } else if (Outcome.LastResult == ResultEndOfKey) {
        break;
      } else {
        EXPECT_EQ(Outcome.LastResult, ResultDosError);
        ASSERT_LT(++failures, 2);
      }
    }
    DisarmDosFault();
    EXPECT_EQ(walked, expected) << "read " << failAt;
    EXPECT_EQ(OpenDosHandleCount(), 2);
  }
  EXPECT_EQ(testkit::SnapshotDirectory(env.Dir()), files);
}

}  // namespace
}  // namespace navtest
