// A started engine with exactly eight page slots and stores whose keys have many one-item
// pages, each page recognisable by its content; the ring read back as page numbers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/store/records.h"
#include "testkit/btree_builder.h"
#include "testkit/test_environment.h"

namespace pagetest {

using testkit::Bytes;

// Page n of key k holds `ItemsOnPage` items; item i has RecNo 1000 * k + 10 * n + i and key
// text "K<k>P<n>I<i>" cut to the key length.
struct KeyShape {
  int KeyLength = 10;
  int PageCount = 12;
  int ItemsOnPage = 1;
};
testkit::BuiltKey PagesKey(int k, const KeyShape& shape);
int32_t ItemRecNo(int k, int32_t pageNo, int i);
// The head and each item's first L + 9 bytes of a frame in the working layout: what the
// frame means (the rest of each 39-byte item place has no meaning).
Bytes MeaningfulBytes(const uint8_t* frame, int keyLength);

class PageTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes `name`.DAT/.IX with the keys and opens the store.
  offsweep::StoreHandle OpenPagesStore(const std::string& name, const std::vector<KeyShape>& keys);
  Bytes IndexFile(const std::string& name) const;
  // Stores A and B of one key each, pages 1 to 4 of both fetched in turn (A1, B1, A2, ...).
  void OpenTwoInterleaved(offsweep::StoreHandle& a, offsweep::StoreHandle& b);

  // FetchPage (after ClearResult, as a public operation would) that must succeed; checks that the
  // frame holds that page.
  uint8_t* Fetch(offsweep::StoreHandle store, int32_t pageNo, uint16_t keyNo);
  // The ring from RingHead along Next: the page number of each slot (0 for a free slot),
  // with 100 * KeyNo added, and the owners.
  std::vector<int32_t> RingPages() const;
  std::vector<offsweep::StoreBlock*> RingOwners() const;
  uint64_t HostReads() const;

  testkit::TestEnvironment env;
  std::vector<offsweep::StoreHandle> Stores;
  std::vector<std::vector<testkit::BuiltKey>> Keys;  // per store, as written
};

}  // namespace pagetest
