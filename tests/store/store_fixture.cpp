/*
 * Builds the small store that the tests run against and measures what a call leaves behind. SetUp
 * starts the run time, then the engine, and writes the standard layout to disk, so a test can open
 * it at once or first overwrite it with a changed layout. Take records heap and files, and
 * ExpectUnchanged compares a later state with that record.
 */
#include "tests/store/store_fixture.h"

#include "engine/engine_state.h"
#include "platform/dos/emulated_dos.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"

using namespace offsweep;

namespace storetest {

// Key lengths alternate between 8 and 16, so a third key would have length 8 again. WriteStore
// repeats this rule and must change with it.
StoreLayout StandardLayout(int keyCount) {
  StoreLayout layout;
  layout.Data.FreeHead = 0;
  layout.Data.FreeCount = 0;
  layout.Data.AllocatedCount = RecordCount;
  layout.Data.RecordLength = RecordLength;
  layout.Data.KeyCount = keyCount;
  const int lengths[] = {8, 16};
  for (int k = 1; k <= keyCount; ++k) {
    testkit::KeyFileHeader key;
    key.PageLength = testkit::PageLengthFor(lengths[(k - 1) % 2]);
    key.AllocatedCount = k == 2 ? 3 : 1;
    key.RootPage = 1;
    // 2 also counts as allowed but is written back as 1, so a header rewrite shows in the file;
    // the nonzero unused byte does the same.
    key.AllowDuplicates = k == 2 ? 2 : 0;
    key.Unused = 0x5A;
    key.KeyTrailer = 0xA1B2C3D4u + static_cast<uint32_t>(k);
    layout.Keys.push_back(key);
  }
  return layout;
}

void WriteStore(const testkit::TestEnvironment& env, const StoreLayout& layout,
                const std::string& baseName) {
  Bytes data = testkit::MakeDataFile(layout.Data);
  for (int n = 1; n <= RecordCount; ++n) {
    testkit::PutRecord(data, RecordLength, n,
                       testkit::PatternRecord(RecordLength, static_cast<uint32_t>(n)));
  }
  testkit::WriteHostFile(env.Path(baseName + ".DAT"), data);
  // Without keys no index is written, but one already on disk stays.
  if (layout.Keys.empty()) return;
  Bytes index = testkit::MakeIndexFile(layout.Keys);
  const int lengths[] = {8, 16};
  for (size_t k = 1; k <= layout.Keys.size(); ++k) {
    int keyLength = lengths[(k - 1) % 2];
    testkit::PutPage(index, layout.Keys, static_cast<int>(k), 1,
                     testkit::PackIndexPage(keyLength, 0, {{1, 0, "ALPHA"}, {2, 0, "BRAVO"}}));
  }
  testkit::WriteHostFile(env.Path(baseName + ".IX"), index);
}

void CloseDosHandle(uint16_t handle) {
  Registers regs;
  ClearRegisters(regs);
  regs.AX = 0x3E00;
  regs.BX = handle;
  EmulatedDosCall(regs);
}

void StoreTest::SetUp() {
  StartRunTime();
  StartEngine();
  InitEngine(false, 10000, 0);
  // A fatal failure here keeps GoogleTest from running the test body.
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  WriteStore(env, StandardLayout());
}

void StoreTest::TearDown() { SetHeapCapacity(DefaultHeapCapacity); }

Baseline StoreTest::Take() const {
  Baseline b;
  b.HeapFree = HeapFreeTotal();
  b.LiveBlocks = HeapLiveBlockCount();
  b.Files = testkit::SnapshotDirectory(env.Dir());
  return b;
}

void StoreTest::ExpectUnchanged(const Baseline& before) const {
  EXPECT_EQ(HeapFreeTotal(), before.HeapFree);
  EXPECT_EQ(HeapLiveBlockCount(), before.LiveBlocks);
  EXPECT_EQ(OpenDosHandleCount(), 0);
  auto now = testkit::SnapshotDirectory(env.Dir());
  // Equal counts, together with each earlier name being found below, rule out added files.
  EXPECT_EQ(now.size(), before.Files.size());
  for (const auto& [name, bytes] : before.Files) {
    auto found = now.find(name);
    ASSERT_NE(found, now.end()) << name << " is gone";
    EXPECT_TRUE(found->second == bytes) << name << " changed";
  }
}

// A failed open is reported but does not stop the test. The caller must close the store.
StoreHandle StoreTest::Open(bool readOnly, bool saveMode) {
  StoreHandle store = nullptr;
  OpenStore(store, "ALLFILES", readOnly, false, saveMode, false);
  EXPECT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  return store;
}

}  // namespace storetest
