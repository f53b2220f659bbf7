// Walking a key in order and finding the place again from the caller's variables.
#include <algorithm>
#include <cstring>

#include "engine/engine_state.h"
#include "engine/navigation/navigation.h"
#include "key_fixture.h"
#include "platform/dos/emulated_dos.h"

using namespace offsweep;

namespace navtest {
namespace {

const std::vector<Entry> ExampleEntries = {{"b", 10}, {"d", 20}, {"m", 30}, {"p", 40}, {"t", 50}};

using ExampleWalk = KeyTest;

TEST_F(ExampleWalk, StepsThroughEveryEntryThenEndsAndStartsOver) {
  OpenKeys({ToBuiltKey(ExampleTree())});
  RewindKey(Store, 1);
  for (const Entry& expected : ExampleEntries) {
    ASSERT_TRUE(Step()) << Outcome.LastResult;
    EXPECT_EQ(Current(), expected);
  }
  EXPECT_FALSE(Step());
  EXPECT_EQ(Outcome.LastResult, ResultEndOfKey);
  EXPECT_EQ(Current(), (Entry{"t", 50}));  // the variables keep the last entry
  ASSERT_TRUE(Step());
  EXPECT_EQ(Current(), (Entry{"b", 10}));
}

// Each step climbs back only to the page whose next item it hands out and descends only
// into the subtree after the entry at the cursor: the path after every step, and the pages
// read on the way (a page once read is found again in the page buffer).
TEST_F(ExampleWalk, EachStepClimbsOrDescendsOnlyAsFarAsTheNextEntry) {
  OpenKeys({ToBuiltKey(ExampleTree())});
  RewindKey(Store, 1);
  struct {
    Entry Expected;
    uint64_t PageReads;
    std::vector<PathEntry> Path;  // levels 1 to Depth
  } const steps[] = {
      {{"b", 10}, 2, {{1, 0}, {2, 1}}},  // from the start down the LeftChild links
      {{"d", 20}, 0, {{1, 0}, {2, 2}}},  // along the leaf
      {{"m", 30}, 0, {{1, 1}}},          // page 2 passed: climbs to the root
      {{"p", 40}, 1, {{1, 1}, {3, 1}}},  // descends into m's Child, page 3
      {{"t", 50}, 0, {{1, 1}, {3, 2}}},
  };
  for (const auto& step : steps) {
    uint64_t readsBefore = GetDosCallCounts().HostReads;
    ASSERT_TRUE(Step()) << Outcome.LastResult;
    EXPECT_EQ(Current(), step.Expected);
    EXPECT_EQ(GetDosCallCounts().HostReads - readsBefore, step.PageReads) << step.Expected;
    const KeyDescriptor& descriptor = *Store->KeyTable[1];
    ASSERT_EQ(descriptor.Depth, static_cast<int>(step.Path.size())) << step.Expected;
    for (size_t d = 0; d < step.Path.size(); ++d) {
      EXPECT_EQ(descriptor.Path[d + 1].PageNo, step.Path[d].PageNo) << step.Expected;
      EXPECT_EQ(descriptor.Path[d + 1].Index, step.Path[d].Index) << step.Expected;
    }
  }
  // Page 3 and then the root are passed: the end, with the cursor at the start.
  uint64_t readsBefore = GetDosCallCounts().HostReads;
  EXPECT_FALSE(Step());
  EXPECT_EQ(Outcome.LastResult, ResultEndOfKey);
  EXPECT_EQ(GetDosCallCounts().HostReads, readsBefore);
  EXPECT_TRUE(Store->KeyTable[1]->CursorValid);
  EXPECT_EQ(Store->KeyTable[1]->Depth, 0);
}

struct ResumeCase {
  const char* Text;
  int32_t RecNo;
  bool Found;
  Entry Expected;  // the entry handed out, or the variables after the end of the key
};

void PrintTo(const ResumeCase& c, std::ostream* out) { *out << "from \"" << c.Text << "\""; }

class ExampleResume : public KeyTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(ExampleResume, RightAfterOpenStepsFromTheCallersPair) {
  const ResumeCase& c = GetParam();
  OpenKeys({ToBuiltKey(ExampleTree())});
  Text.Assign(c.Text);
  RecNo = c.RecNo;
  EXPECT_EQ(Step(), c.Found);
  if (c.Found) {
    EXPECT_EQ(Current(), c.Expected);
  } else {
    EXPECT_EQ(Outcome.LastResult, ResultEndOfKey);
    EXPECT_EQ(Current(), c.Expected);
    // The cursor stands at the start: the next step hands out the first entry.
    ASSERT_TRUE(Step());
    EXPECT_EQ(Current(), (Entry{"b", 10}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, ExampleResume,
    ::testing::Values(ResumeCase{"d", 777, true, {"m", 30}}, ResumeCase{"c", 0, true, {"d", 20}},
                      ResumeCase{"", 0, true, {"b", 10}}, ResumeCase{"a", 99, true, {"b", 10}},
                      ResumeCase{"t", 1, false, {"t", 50}}, ResumeCase{"z", 5, false, {"z", 5}}));

TEST_F(ExampleWalk, WithoutResumeByKeyAStepNeedsARewind) {
  OpenKeys({ToBuiltKey(ExampleTree())});
  SetResumeByKey(Store, 1, false);
  ASSERT_TRUE(Outcome.LastOk);
  Text.Assign("d");
  RecNo = 20;
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_FALSE(Step());
    EXPECT_EQ(Outcome.LastResult, ResultNoPosition);
    EXPECT_EQ(Current(), (Entry{"d", 20}));
  }
  RewindKey(Store, 1);
  ASSERT_TRUE(Step());
  EXPECT_EQ(Current(), (Entry{"b", 10}));
}

TEST_F(ExampleWalk, RewindReadsNothingAndLeavesTheVariables) {
  OpenKeys({ToBuiltKey(ExampleTree())});
  ASSERT_TRUE(Step());  // resumes from the empty text: b/10
  ASSERT_TRUE(Step());
  uint64_t calls = GetDosCallCounts().Calls;
  RewindKey(Store, 1);
  EXPECT_TRUE(Outcome.LastOk);
  EXPECT_EQ(GetDosCallCounts().Calls, calls);
  EXPECT_EQ(Current(), (Entry{"d", 20}));
  ASSERT_TRUE(Step());
  EXPECT_EQ(Current(), (Entry{"b", 10}));
}

TEST_F(ExampleWalk, KeyNumbersOutsideTheStoreAreRefused) {
  OpenKeys({ToBuiltKey(ExampleTree()), ToBuiltKey(ExampleTree())});
  for (uint16_t key : {uint16_t{0}, uint16_t{3}, uint16_t{257}, uint16_t{0x0601}}) {
    RewindKey(Store, key);
    EXPECT_EQ(Outcome.LastResult, ResultBadKeyNumber) << key;
    EXPECT_FALSE(Step(key));
    EXPECT_EQ(Outcome.LastResult, ResultBadKeyNumber) << key;
    SetResumeByKey(Store, key, false);
    EXPECT_EQ(Outcome.LastResult, ResultBadKeyNumber) << key;
  }
  EXPECT_EQ(WalkAll(2), ExampleEntries);
}

using DuplicateKey = KeyTest;

TEST_F(DuplicateKey, EqualTextsGoByRecordNumber) {
  HandKey key;
  key.AllowDuplicates = true;
  key.RootPage = 1;
  key.Pages.resize(1);
  key.Pages[0].Items = {{5, 0, "x"}, {9, 0, "x"}, {1, 0, "y"}};
  OpenKeys({ToBuiltKey(key)});
  EXPECT_EQ(WalkAll(), (std::vector<Entry>{{"x", 5}, {"x", 9}, {"y", 1}}));

  struct {
    int32_t From;
    Entry Expected;
  } const cases[] = {{5, {"x", 9}}, {7, {"x", 9}}, {9, {"y", 1}}, {4, {"x", 5}}};
  for (const auto& c : cases) {
    ASSERT_TRUE(ResumeFrom("x", c.From)) << c.From << " " << Outcome.LastResult;
    EXPECT_EQ(Current(), c.Expected) << c.From;
  }
}

// LocateKey sets the cursor on the pair, or on the greatest entry before it; without
// duplicates a found text hands back the record number stored with it.
TEST_F(DuplicateKey, LocateSetsTheCursorOnThePairOrTheEntryBeforeIt) {
  OpenKeys({ToBuiltKey(ExampleTree())});
  struct {
    const char* Text;
    bool Found;
    int32_t RecNoAfter;
    std::vector<PathEntry> Path;  // levels 1 to Depth
  } const cases[] = {{"m", true, 30, {{1, 1}}},
                     {"e", false, 12345, {{1, 0}, {2, 2}}},
                     {"d", true, 20, {{1, 0}, {2, 2}}},
                     {"a", false, 12345, {}},
                     {"u", false, 12345, {{1, 1}, {3, 2}}}};
  for (const auto& c : cases) {
    RecNo = 12345;
    ClearResult();  // as the entry step of StepKey leaves it
    EXPECT_EQ(LocateKey(*Store, 1, RecNo, KeyText(c.Text)), c.Found) << c.Text;
    const KeyDescriptor& descriptor = *Store->KeyTable[1];
    EXPECT_TRUE(Outcome.LastOk) << c.Text;
    EXPECT_EQ(Outcome.LastResult, 0);
    EXPECT_EQ(RecNo, c.RecNoAfter) << c.Text;
    EXPECT_TRUE(descriptor.CursorValid);
    ASSERT_EQ(descriptor.Depth, static_cast<int>(c.Path.size())) << c.Text;
    for (size_t d = 0; d < c.Path.size(); ++d) {
      EXPECT_EQ(descriptor.Path[d + 1].PageNo, c.Path[d].PageNo) << c.Text << " level " << d + 1;
      EXPECT_EQ(descriptor.Path[d + 1].Index, c.Path[d].Index) << c.Text << " level " << d + 1;
    }
  }
}

using EmptyKey = KeyTest;

TEST_F(EmptyKey, NoRootAndARootWithoutItemsBothEndAtOnce) {
  HandKey noRoot;
  HandKey emptyRoot;
  emptyRoot.RootPage = 1;
  emptyRoot.Pages.resize(1);
  OpenKeys({ToBuiltKey(noRoot), ToBuiltKey(emptyRoot)});
  for (uint16_t key : {uint16_t{1}, uint16_t{2}}) {
    RewindKey(Store, key);
    for (int attempt = 0; attempt < 2; ++attempt) {
      EXPECT_FALSE(Step(key));
      EXPECT_EQ(Outcome.LastResult, ResultEndOfKey) << key;
    }
    // Resumed from a pair, too: LocateKey finds nothing to compare on an empty page.
    EXPECT_FALSE(ResumeFrom("q", 3, key));
    EXPECT_EQ(Outcome.LastResult, ResultEndOfKey) << key;
  }
}

TEST_F(EmptyKey, ARootWithoutItemsLeadsOnToItsLeftChild) {
  HandKey key;
  key.RootPage = 1;
  key.Pages.resize(2);
  key.Pages[0].LeftChild = 2;
  key.Pages[1].Items = {{10, 0, "b"}, {20, 0, "d"}};
  OpenKeys({ToBuiltKey(key)});
  EXPECT_EQ(WalkAll(), (std::vector<Entry>{{"b", 10}, {"d", 20}}));
  ASSERT_TRUE(ResumeFrom("c", 0));
  EXPECT_EQ(Current(), (Entry{"d", 20}));
  EXPECT_FALSE(ResumeFrom("d", 20));
  EXPECT_EQ(Outcome.LastResult, ResultEndOfKey);
}

using KeyTexts = KeyTest;

TEST_F(KeyTexts, TheVariableReceivesTheLengthByteAndThatManyCharacters) {
  HandKey key;
  key.KeyLength = 30;
  key.RootPage = 1;
  key.Pages.resize(1);
  std::string full(30, 'Q');
  full[0] = 'A';
  full[29] = '\xFE';
  key.Pages[0].Items = {{1, 0, "AB"}, {2, 0, full}, {3, 0, "\x80z"}};
  OpenKeys({ToBuiltKey(key)});
  RewindKey(Store, 1);
  std::memset(Text.Chars, '#', sizeof Text.Chars);
  ASSERT_TRUE(Step());
  EXPECT_EQ(Current(), (Entry{"AB", 1}));
  EXPECT_EQ(std::string(Text.Chars + 2, 28), std::string(28, '#'));
  ASSERT_TRUE(Step());
  EXPECT_EQ(Current(), (Entry{full, 2}));
  ASSERT_TRUE(Step());  // a byte above 7Fh comes after every letter
  EXPECT_EQ(Current(), (Entry{"\x80z", 3}));
}

// Builds keys of several depths from sorted entries and checks the walk and every
// resumption against the entries.
struct DeepCase {
  int ItemsPerPage;
  int EntryCount;
  int KeyLength;
  bool Duplicates;
  int Depth;  // of the built tree
};

class DeepTree : public KeyTest, public ::testing::WithParamInterface<DeepCase> {};

std::vector<testkit::BTreeEntry> SortedEntries(int count, int keyLength, bool duplicates) {
  std::vector<testkit::BTreeEntry> entries;
  uint32_t seed = 7;
  for (int i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    std::string text;
    int length = 1 + static_cast<int>((seed >> 8) % static_cast<uint32_t>(keyLength));
    for (int c = 0; c < length; ++c) {
      seed = seed * 1103515245u + 12345u;
      text += static_cast<char>('A' + (seed >> 16) % (duplicates ? 3 : 26));
    }
    entries.push_back({text, 1000 + static_cast<int32_t>((seed >> 4) % 100000)});
  }
  auto less = [](const testkit::BTreeEntry& a, const testkit::BTreeEntry& b) {
    return a.Text != b.Text ? a.Text < b.Text : a.RecNo < b.RecNo;
  };
  std::sort(entries.begin(), entries.end(), less);
  auto same = [&](const testkit::BTreeEntry& a, const testkit::BTreeEntry& b) {
    return a.Text == b.Text && (duplicates ? a.RecNo == b.RecNo : true);
  };
  entries.erase(std::unique(entries.begin(), entries.end(), same), entries.end());
  return entries;
}

TEST_P(DeepTree, WalksInOrderAndResumesAfterEveryEntry) {
  const DeepCase& c = GetParam();
  testkit::BTreeKeyPlan plan;
  plan.KeyLength = c.KeyLength;
  plan.AllowDuplicates = c.Duplicates;
  plan.ItemsPerPage = c.ItemsPerPage;
  plan.Entries = SortedEntries(c.EntryCount, c.KeyLength, c.Duplicates);
  // A second key of another length beside it, so that columns and rows both matter.
  testkit::BTreeKeyPlan other = plan;
  other.KeyLength = 31 - c.KeyLength;
  other.ItemsPerPage = 2;
  other.Entries = SortedEntries(40, other.KeyLength, false);
  testkit::BuiltKey built = testkit::BuildBTree(plan);
  ASSERT_EQ(built.Depth, c.Depth);
  OpenKeys({testkit::BuildBTree(other), built});

  std::vector<Entry> expected;
  for (const auto& e : plan.Entries) expected.push_back({e.Text, e.RecNo});
  EXPECT_EQ(WalkAll(2), expected);
  std::vector<Entry> otherExpected;
  for (const auto& e : other.Entries) otherExpected.push_back({e.Text, e.RecNo});
  EXPECT_EQ(WalkAll(1), otherExpected);

  // Resumed from an entry, and from a pair just below it, the step hands out the first entry
  // that comes after the pair in the key's order.
  auto firstAfter = [&](const std::string& text, int32_t recNo) -> const Entry* {
    for (const Entry& e : expected) {
      if (text != e.Text ? text < e.Text : (c.Duplicates && recNo < e.RecNo)) return &e;
    }
    return nullptr;
  };
  for (const Entry& e : expected) {
    std::string lower = e.Text;
    lower.back() = static_cast<char>(lower.back() - 1);
    for (const Entry& from : {e, Entry{lower, e.RecNo}}) {
      const Entry* next = firstAfter(from.Text, from.RecNo);
      bool more = ResumeFrom(from.Text, from.RecNo, 2);
      if (next == nullptr) {
        EXPECT_FALSE(more) << from;
        EXPECT_EQ(Outcome.LastResult, ResultEndOfKey);
      } else {
        ASSERT_TRUE(more) << from << " " << Outcome.LastResult;
        EXPECT_EQ(Current(), *next) << "from " << from;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Depths, DeepTree,
    ::testing::Values(DeepCase{62, 50, 30, false, 1}, DeepCase{4, 20, 10, false, 2},
                      DeepCase{3, 60, 8, false, 3}, DeepCase{3, 200, 12, false, 4},
                      DeepCase{2, 70, 5, true, 4}, DeepCase{5, 180, 1, true, 3}));

}  // namespace
}  // namespace navtest
