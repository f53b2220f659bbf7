// A started engine in a fresh world and a store T of short records whose index file the test
// lays out (built B-trees, or pages made by hand to be damaged), opened through OpenStore.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "testkit/btree_builder.h"
#include "testkit/test_environment.h"

namespace navtest {

using testkit::Bytes;

// One entry handed out by StepKey.
struct Entry {
  std::string Text;
  int32_t RecNo = 0;
  bool operator==(const Entry&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Entry& entry);

// A key laid out page by page: `Pages[n - 1]` is page n.
struct HandKey {
  int KeyLength = 1;
  bool AllowDuplicates = false;
  int32_t RootPage = 0;
  std::vector<testkit::BuiltPage> Pages;
};
testkit::BuiltKey ToBuiltKey(const HandKey& key);

// Root page 1 (LeftChild 2, item m/30 with Child 3); page 2: b/10, d/20; page 3: p/40, t/50.
HandKey ExampleTree();

class KeyTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes T.DAT and T.IX for the keys (or the given index image) and opens the store.
  void OpenKeys(const std::vector<testkit::BuiltKey>& keys);
  void OpenImage(const std::vector<testkit::BuiltKey>& keys, const Bytes& indexImage);
  // Closes and opens the store again: every cursor is not valid afterwards.
  void Reopen();

  // StepKey with the variables held here; the entry on success.
  bool Step(uint16_t key = 1);
  Entry Current() const { return {Text.Str(), RecNo}; }
  // Steps from the start to the end of the key (10250), failing the test on another code.
  std::vector<Entry> WalkAll(uint16_t key = 1);
  // A fresh cursor (store reopened) resumed from (text, recNo); the entry handed out, or
  // nothing at the end of the key.
  bool ResumeFrom(const std::string& text, int32_t recNo, uint16_t key = 1);

  testkit::TestEnvironment env;
  offsweep::StoreHandle Store = nullptr;
  int32_t RecNo = 0;
  offsweep::KeyText Text;
};

}  // namespace navtest
