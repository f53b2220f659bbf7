// Indexes that no valid store has: every one gives a clear failure code, never a crash, an
// endless walk or a read outside a frame or the caller's variables.
#include <cstring>
#include <map>

#include "engine/engine_state.h"
#include "platform/little_endian.h"
#include "key_fixture.h"
#include "platform/emulated_dos.h"
#include "platform/heap.h"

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
    EXPECT_EQ(LastResult, ResultDamagedIndex) << count;
    EXPECT_FALSE(ResumeFrom("c", 0));
    EXPECT_EQ(LastResult, ResultDamagedIndex) << count;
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
  EXPECT_EQ(LastResult, ResultDamagedIndex);
  EXPECT_EQ(Text.Length, 3);
  EXPECT_EQ(RecNo, 30);
  EXPECT_EQ(std::string(Text.Chars, sizeof Text.Chars), std::string(30, '#'));

  // The binary search compares with p when it looks for something after m.
  EXPECT_FALSE(ResumeFrom("q", 0));
  EXPECT_EQ(LastResult, ResultDamagedIndex);
  // A length byte of 2 is within 30 but above the key's length of 1: refused as well.
  CloseStore(Store);
  OpenImage(keys, ExampleImageWith(3, 14, {2}));
  EXPECT_FALSE(ResumeFrom("q", 0));
  EXPECT_EQ(LastResult, ResultDamagedIndex);
}

// A link back to a page already on the cursor's path is refused the moment the descent
// would enter it, before any entry is handed out twice.
TEST_F(DamagedIndex, ChildLinksBackToAnAncestorAreRefusedAtOnce) {
  HandKey key = ExampleTree();
  key.Pages[1].LeftChild = 1;  // page 2 leads back to the root
  key.Pages[2].Items[1].Child = 3;  // t's subtree is page 3 itself
  OpenKeys({ToBuiltKey(key)});
  RewindKey(Store, 1);
  EXPECT_FALSE(Step());  // root -> page 2 -> root: refused
  EXPECT_EQ(LastResult, ResultDamagedIndex);
  EXPECT_EQ(Store->KeyTable[1]->Depth, 2);
  EXPECT_FALSE(Store->KeyTable[1]->CursorValid);

  EXPECT_FALSE(ResumeFrom("z", 0));  // root -> page 3 -> after t: page 3 again
  EXPECT_EQ(LastResult, ResultDamagedIndex);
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
  EXPECT_EQ(LastResult, ResultDamagedIndex);
  EXPECT_EQ(Store->KeyTable[1]->Depth, MaxPathDepth);
  EXPECT_FALSE(Store->KeyTable[1]->CursorValid);

  EXPECT_FALSE(ResumeFrom("", 0));  // the search runs left all the way down
  EXPECT_EQ(LastResult, ResultDamagedIndex);
  EXPECT_EQ(Store->KeyTable[1]->Depth, MaxPathDepth);
}

TEST_F(DamagedIndex, LinksToPagesThatCannotExistFail) {
  struct {
    int32_t Link;
    uint16_t Code;
  } const cases[] = {{50, ResultReadShort}, {-3, ResultDamagedIndex}, {1000, ResultReadShort}};
  for (const auto& c : cases) {
    HandKey key = ExampleTree();
    key.Pages[0].Items[0].Child = c.Link;
    OpenKeys({ToBuiltKey(key)});
    ASSERT_TRUE(ResumeFrom("d", 20));
    EXPECT_EQ(Current(), (Entry{"m", 30}));
    EXPECT_FALSE(Step());
    EXPECT_EQ(LastResult, c.Code) << c.Link;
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
  EXPECT_EQ(LastResult, ResultReadShort);
}

// A failed page read ends the step; the next step finds its place again from the variables,
// so a walk that meets a failure at every page read in turn still hands out every entry
// exactly once.
TEST_F(DamagedIndex, AWalkGoesOnAfterEachFailedReadWithoutLosingAnEntry) {
  testkit::BTreeKeyPlan plan;
  plan.KeyLength = 6;
  plan.ItemsPerPage = 3;
  for (int i = 0; i < 40; ++i) {
    plan.Entries.push_back({std::string(1, static_cast<char>('A' + i / 10)) + std::to_string(i % 10), i + 1});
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
      } else if (LastResult == ResultEndOfKey) {
        break;
      } else {
        EXPECT_EQ(LastResult, ResultDosError);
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
