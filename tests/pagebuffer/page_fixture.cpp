/*
 * Builds index files with predictable contents, opens them as stores in a freshly started engine,
 * and reads the engine's page ring back in a form tests can compare. The key descriptions that go
 * to disk are also kept in memory, so a test can work out expected file bytes later. Fetches go
 * through the real page buffer and so reorder the one ring all open stores share.
 */
#include "page_fixture.h"

#include "engine/engine_state.h"
#include "engine/pagebuffer/pagebuffer.h"
#include "platform/dos/emulated_dos.h"
#include "platform/runtime/runtime.h"

using namespace offsweep;

namespace pagetest {

// Item 1 tells the pages of a key apart, but whole pages can overlap: key 1 gives 1021 for page 2
// item 1 and also for page 1 item 11.
int32_t ItemRecNo(int k, int32_t pageNo, int i) { return 1000 * k + 10 * pageNo + i; }

testkit::BuiltKey PagesKey(int k, const KeyShape& shape) {
  testkit::BuiltKey key;
  key.KeyLength = shape.KeyLength;
  key.Header.PageLength = testkit::PageLengthFor(shape.KeyLength);
  key.Header.AllocatedCount = shape.PageCount;
  key.Header.RootPage = 1;
  for (int32_t n = 1; n <= shape.PageCount; ++n) {
    testkit::BuiltPage page;
    for (int i = 1; i <= shape.ItemsOnPage; ++i) {
      std::string text =
          "K" + std::to_string(k) + "P" + std::to_string(n) + "I" + std::to_string(i);
      page.Items.push_back({ItemRecNo(k, n, i), 0, text});
    }
    key.Pages.push_back(page);
  }
  return key;
}

void PageTest::SetUp() {
  StartRunTime();
  StartEngine();
  ASSERT_EQ(InitEngine(false, TopUpOnlyBit, 0), 8);
  ASSERT_TRUE(Outcome.LastOk);
}

void PageTest::TearDown() {
  for (StoreHandle& store : Stores) {
    if (store != nullptr) CloseStore(store);
  }
}

StoreHandle PageTest::OpenPagesStore(const std::string& name, const std::vector<KeyShape>& shapes) {
  std::vector<testkit::BuiltKey> keys;
  for (size_t k = 0; k < shapes.size(); ++k)
    keys.push_back(PagesKey(static_cast<int>(k + 1), shapes[k]));
  testkit::WriteBTreeStore(env.Path(name), keys, 32, 2);
  StoreHandle store = nullptr;
  OpenStore(store, name, false, false, false, false);
  EXPECT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  // Stores and Keys grow together, even after a failed open, so Keys[n] always describes
  // Stores[n].
  Stores.push_back(store);
  Keys.push_back(keys);
  return store;
}

Bytes PageTest::IndexFile(const std::string& name) const {
  return testkit::ReadHostFile(env.Path(name + ".IX"));
}

Bytes MeaningfulBytes(const uint8_t* frame, int keyLength) {
  Bytes bytes(frame, frame + 6);
  // The MaxPageItems bound keeps a damaged count from reading beyond the frame. Three items of key
  // length 10 give 6 + 3 * 19 = 63 bytes.
  for (int i = 1; i <= FrameItemCount(frame) && i <= MaxPageItems; ++i) {
    const uint8_t* item = frame + WorkingItemOffset(i);
    bytes.insert(bytes.end(), item, item + keyLength + 9);
  }
  return bytes;
}

void PageTest::OpenTwoInterleaved(StoreHandle& a, StoreHandle& b) {
  a = OpenPagesStore("A", {{}});
  b = OpenPagesStore("B", {{}});
  // Eight fetches fill all eight slots, leaving A's page 1 least recently used.
  for (int32_t n = 1; n <= 4; ++n) {
    Fetch(a, n, 1);
    Fetch(b, n, 1);
  }
}

uint8_t* PageTest::Fetch(StoreHandle store, int32_t pageNo, uint16_t keyNo) {
  ClearResult();
  uint8_t* frame = FetchPage(store, pageNo, keyNo);
  EXPECT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  EXPECT_NE(frame, nullptr);
  if (frame != nullptr) {
    EXPECT_EQ(FrameItemRecNo(frame, 1), ItemRecNo(keyNo, pageNo, 1));
  }
  return frame;
}

std::vector<int32_t> PageTest::RingPages() const {
  std::vector<int32_t> pages;
  const PageSlot* slot = Engine.RingHead;
  // The ring is circular, so the slot count ends the walk, not a null link.
  for (uint16_t n = 0; n < Engine.SlotCount; ++n, slot = slot->Next) {
    pages.push_back(slot->Owner == nullptr ? 0 : slot->PageNo + 100 * slot->KeyNo);
  }
  return pages;
}

std::vector<StoreBlock*> PageTest::RingOwners() const {
  std::vector<StoreBlock*> owners;
  const PageSlot* slot = Engine.RingHead;
  for (uint16_t n = 0; n < Engine.SlotCount; ++n, slot = slot->Next) owners.push_back(slot->Owner);
  return owners;
}

uint64_t PageTest::HostReads() const { return GetDosCallCounts().HostReads; }

}  // namespace pagetest
