/*
 * Writes a store T from hand-made or built keys, opens it through the engine and steps along its
 * keys. SetUp starts the engine, which must come before a store is opened. Text and RecNo are
 * shared by the stepping methods: they hold the entry last handed out and also the place a fresh
 * cursor goes on from.
 */
#include "key_fixture.h"

#include <ostream>

#include "engine/engine_state.h"
#include "platform/runtime/runtime.h"

using namespace offsweep;

namespace navtest {

std::ostream& operator<<(std::ostream& out, const Entry& entry) {
  return out << "(" << entry.Text << ", " << entry.RecNo << ")";
}

testkit::BuiltKey ToBuiltKey(const HandKey& key) {
  testkit::BuiltKey built;
  built.KeyLength = key.KeyLength;
  built.Pages = key.Pages;
  built.Header.PageLength = testkit::PageLengthFor(key.KeyLength);
  built.Header.RootPage = key.RootPage;
  built.Header.AllocatedCount = static_cast<int32_t>(key.Pages.size());
  built.Header.AllowDuplicates = key.AllowDuplicates ? 1 : 0;
  return built;
}

// An item is record number, child page, text. Child 3 of m holds what follows m, so the walk gives
// b, d, m, p, t.
HandKey ExampleTree() {
  HandKey key;
  key.KeyLength = 1;
  key.RootPage = 1;
  key.Pages.resize(3);
  key.Pages[0].LeftChild = 2;
  key.Pages[0].Items = {{30, 3, "m"}};
  key.Pages[1].Items = {{10, 0, "b"}, {20, 0, "d"}};
  key.Pages[2].Items = {{40, 0, "p"}, {50, 0, "t"}};
  return key;
}

void KeyTest::SetUp() {
  StartRunTime();
  StartEngine();
  InitEngine(false, 10000, 0);
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
}

void KeyTest::TearDown() {
  if (Store != nullptr) CloseStore(Store);
}

void KeyTest::OpenKeys(const std::vector<testkit::BuiltKey>& keys) {
  OpenImage(keys, testkit::MakeBTreeIndex(keys));
}

void KeyTest::OpenImage(const std::vector<testkit::BuiltKey>& keys, const Bytes& indexImage) {
  testkit::WriteBTreeStore(env.Path("T"), keys, 32, 4);
  // Written last, so that T.IX holds the given image even where it differs from the keys.
  testkit::WriteHostFile(env.Path("T.IX"), indexImage);
  OpenStore(Store, "T", false, false, false, false);
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
}

void KeyTest::Reopen() {
  CloseStore(Store);
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  OpenStore(Store, "T", false, false, false, false);
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
}

bool KeyTest::Step(uint16_t key) {
  StepKey(Store, key, RecNo, Text);
  return Outcome.LastOk;
}

std::vector<Entry> KeyTest::WalkAll(uint16_t key) {
  std::vector<Entry> entries;
  RewindKey(Store, key);
  EXPECT_TRUE(Outcome.LastOk);
  while (Step(key)) entries.push_back(Current());
  // Step returns false at the end and on a failure alike; only the code tells them apart.
  EXPECT_EQ(Outcome.LastResult, ResultEndOfKey);
  return entries;
}

// Reopening drops the cursor, so StepKey must find its place from Text and RecNo. It hands out the
// entry after them: d/20 in the example tree gives m/30.
bool KeyTest::ResumeFrom(const std::string& text, int32_t recNo, uint16_t key) {
  Reopen();
  Text.Assign(text);
  RecNo = recNo;
  return Step(key);
}

}  // namespace navtest
