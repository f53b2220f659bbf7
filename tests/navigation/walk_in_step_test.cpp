// The look-ahead walks a key's B-tree with a cursor of its own (over page images read from the
// host) beside the step's walk (over the page buffer). The two must agree entry for entry:
// a look-ahead that runs out of step tells the host of the wrong records and starts over at
// every step. These tests hold the two walks together on every shape of tree the kit builds.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine_state.h"
#include "key_fixture.h"
#include "platform/dos/host_read_ahead.h"
#include "testkit/host_faults.h"
#include "testkit/test_environment.h"

using namespace offsweep;

namespace navtest {
namespace {

testkit::BuiltKey KeyOf(int itemsPerPage, int count, int keyLength) {
  testkit::BTreeKeyPlan plan;
  plan.KeyLength = keyLength;
  plan.ItemsPerPage = itemsPerPage;
  for (int i = 0; i < count; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", keyLength < 6 ? keyLength : 6, i);
    // Record numbers that do not follow the key order, so that a look-ahead one entry off
    // names another record.
    plan.Entries.push_back({text, (i * 7919) % (count + 1) + 1});
  }
  return testkit::BuildBTree(plan);
}

// The most entries a tree of `depth` levels holds with `n` items a page.
int Capacity(int n, int depth) {
  long total = 1;
  for (int d = 0; d < depth; ++d) total *= n + 1;
  return static_cast<int>(total - 1);
}

class WalkInStep : public KeyTest {
 protected:
  void SetUp() override {
    KeyTest::SetUp();
    // No memory to spare, so that a cold walk looks ahead instead of having the files read.
    testkit::ReportSpareMemory(0);
  }
  void TearDown() override {
    SetHostCacheAnswer(HostCacheAnswer::Ask);
    KeyTest::TearDown();
  }

  // Walks key 1 of a freshly opened store with every record cold, so that the look-ahead runs
  // beside the whole walk. Before each step it has queued the record that step is to hand
  // out. Returns the number of entries handed out; `sound` trees must also have every step
  // after the first foretold and the look-ahead at the end of the key where the walk ends.
  int WalkExpectingInStep(const testkit::BuiltKey& key, bool sound) {
    if (Store != nullptr) CloseStore(Store);
    Store = nullptr;
    OpenKeys({key});
    SetHostCacheAnswer(HostCacheAnswer::NeverCached);
    RewindKey(Store, 1);
    int steps = 0;
    for (;;) {
      const ReadAheadState& ahead = Engine.ReadAhead;
      const bool foretold = ahead.Active && ahead.QueueCount > 0;
      const int32_t expected = foretold ? ahead.Queue[ahead.QueueHead] : 0;
      if (!Step()) break;
      ++steps;
      if (foretold) {
        EXPECT_EQ(RecNo, expected) << "step " << steps;
        if (RecNo != expected) return steps;
      } else if (sound && steps > 1) {
        ADD_FAILURE() << "step " << steps << " was not foretold";
        return steps;
      }
    }
    if (sound) {
      EXPECT_EQ(Outcome.LastResult, ResultEndOfKey);
      if (steps > 0) {
        EXPECT_TRUE(Engine.ReadAhead.Finished);
        EXPECT_EQ(Engine.ReadAhead.QueueCount, 0);
      }
    }
    return steps;
  }
};

// Every page size from one item to a full page, each with one page, a full root, one more
// entry than a root holds, a full tree of two levels and one entry more, and (where it stays
// small) a full tree of three levels and one entry more; the smallest page sizes besides with
// every entry count up to a hundred, which gives subtrees of uneven depth and empty links.
TEST_F(WalkInStep, OnEveryShapeOfSoundTree) {
  if (const std::string why = testkit::ReadHintsUnavailableReason(); !why.empty())
    GTEST_SKIP() << why;
  for (int n = 1; n <= MaxPageItems; ++n) {
    std::vector<int> counts = {1, n, n + 1, Capacity(n, 2), Capacity(n, 2) + 1};
    if (Capacity(n, 3) < 20000) {
      counts.push_back(Capacity(n, 3));
      counts.push_back(Capacity(n, 3) + 1);
    }
    if (n <= 3) {
      for (int c = 0; c <= 100; ++c) counts.push_back(c);
    }
    for (int count : counts) {
      for (int keyLength : {1, MaxKeyLength}) {
        if (keyLength == 1 && count > 10) continue;  // ten texts of one digit
        SCOPED_TRACE("items a page " + std::to_string(n) + ", entries " + std::to_string(count) +
                     ", key length " + std::to_string(keyLength));
        EXPECT_EQ(WalkExpectingInStep(KeyOf(n, count, keyLength), true), count);
        if (HasFailure()) return;
      }
    }
  }
}

// The deepest trees a cursor can walk: eight levels of one and of two items a page.
TEST_F(WalkInStep, OnTheDeepestTrees) {
  if (const std::string why = testkit::ReadHintsUnavailableReason(); !why.empty())
    GTEST_SKIP() << why;
  for (int n : {1, 2}) {
    SCOPED_TRACE("items a page " + std::to_string(n));
    const int count = Capacity(n, MaxPathDepth);
    const testkit::BuiltKey key = KeyOf(n, count, 6);
    ASSERT_EQ(key.Depth, MaxPathDepth);
    EXPECT_EQ(WalkExpectingInStep(key, true), count);
  }
}

// On a damaged tree the walk may stop where the look-ahead goes on, or the reverse, but a
// record the look-ahead has queued is the one the walk hands out next.
TEST_F(WalkInStep, OnDamagedTreesAsFarAsBothGo) {
  if (const std::string why = testkit::ReadHintsUnavailableReason(); !why.empty())
    GTEST_SKIP() << why;
  struct Damage {
    const char* Title;
    void (*Apply)(testkit::BuiltKey&);
  };
  const Damage damages[] = {
      {"a link past the end of the file",
       [](testkit::BuiltKey& key) { key.Pages[10].LeftChild = 100000; }},
      {"a link back to the root",
       [](testkit::BuiltKey& key) { key.Pages[40].Items[2].Child = key.Header.RootPage; }},
      {"a page without items", [](testkit::BuiltKey& key) { key.Pages[70].Items.clear(); }},
      {"a negative link", [](testkit::BuiltKey& key) { key.Pages[100].Items[0].Child = -7; }},
      {"two subtrees of the root swapped",
       [](testkit::BuiltKey& key) {
         testkit::BuiltPage& root = key.Pages.back();
         std::swap(root.LeftChild, root.Items[0].Child);
       }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.Title);
    testkit::BuiltKey key = KeyOf(5, 700, 6);
    damage.Apply(key);
    WalkExpectingInStep(key, false);
  }
  SCOPED_TRACE("every link to the next page");
  const auto item = [](int page, int i) {
    testkit::PageItem made;
    char text[16];
    std::snprintf(text, sizeof text, "%03d%03d", page, i);
    made.Key = text;
    made.RecNo = page * 100 + i;
    return made;
  };
  HandKey chain;
  chain.KeyLength = 6;
  chain.RootPage = 1;
  chain.Pages = testkit::PagesLinkingOnlyToTheNext(4, item);
  WalkExpectingInStep(ToBuiltKey(chain), false);
}

}  // namespace
}  // namespace navtest
