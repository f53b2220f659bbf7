/*
 * Builds a small store in memory, writes it to disk and starts the engine over it, so that replay
 * tests can compare files byte for byte with an expected image. The in-memory store stays the
 * reference: tests copy its index bytes, lay packed page images over the copy and compare that
 * with the file after an open. Engine and page buffer must be running before any open, which SetUp
 * sees to. The remaining helpers set up a dirty head slot or check that a failed open left nothing
 * behind.
 */
#include "tests/savefile/replay_fixture.h"

#include <algorithm>
#include <cctype>

#include "engine/engine_state.h"
#include "engine/pagebuffer/pagebuffer.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"

using namespace offsweep;

namespace replaytest {

StoreImage StandardStore() {
  StoreImage store;
  store.Data.FreeHead = 6;
  store.Data.FreeCount = 1;
  store.Data.AllocatedCount = RecordCount;
  store.Data.RecordLength = RecordLength;
  store.Data.KeyCount = KeyCount;
  // Keys are numbered from 1 but stored from 0, so key k is Keys[k - 1]. The list must be complete
  // before the index file is made, since the row length depends on all of it.
  for (int k = 1; k <= KeyCount; ++k) {
    testkit::KeyFileHeader key;
    key.PageLength = testkit::PageLengthFor(KeyLengthOf[k]);
    key.AllocatedCount = PatternRows;
    key.RootPage = 1;
    key.AllowDuplicates = k == 2 ? 1 : 0;
    key.KeyTrailer = 0x5EED0000u + static_cast<uint32_t>(k);
    store.Keys.push_back(key);
  }
  store.DataBytes = testkit::MakeDataFile(store.Data);
  for (int n = 1; n <= RecordCount; ++n) {
    testkit::PutRecord(store.DataBytes, RecordLength, n,
                       testkit::PatternRecord(RecordLength, static_cast<uint32_t>(n)));
  }
  store.IndexBytes = testkit::MakeIndexFile(store.Keys);
  size_t row = static_cast<size_t>(RowLength(store));
  // Pages count from 1 and row 0 keeps what MakeIndexFile put there, hence one row more than
  // PatternRows.
  store.IndexBytes.resize(row * (PatternRows + 1));
  for (size_t i = row; i < store.IndexBytes.size(); ++i) {
    // The factor is odd, so any 256 neighbouring bytes all differ and a shifted or stray write
    // shows up.
    store.IndexBytes[i] = static_cast<uint8_t>(i * 131 + 7);
  }
  return store;
}

int32_t RowLength(const StoreImage& store) { return testkit::RowLengthOf(store.Keys); }

size_t PagePosition(const StoreImage& store, int k, int32_t pageNo) {
  return static_cast<size_t>(pageNo) * static_cast<size_t>(RowLength(store)) +
         static_cast<size_t>(testkit::ColumnOffsetOf(store.Keys, k));
}

void ApplyPageImage(Bytes& index, const StoreImage& store, const SavePageImage& image) {
  testkit::PutBytes(index, PagePosition(store, image.KeyNo, image.PageNo),
                    testkit::PackedPageOf(image));
}

// The result depends on the arguments alone. Seed 1, item 0 gives v = 977: RecNo 1077, Child 2 and
// a text of 26 letters starting with P. k must be 0 to 3 because it indexes KeyLengthOf; tests
// wanting a bad key number overwrite KeyNo afterwards.
SavePageImage MakeImage(int k, int32_t pageNo, int itemCount, uint32_t seed) {
  SavePageImage image;
  image.KeyNo = static_cast<uint16_t>(k);
  image.KeyLength = KeyLengthOf[k];
  image.PageNo = pageNo;
  image.LeftChild = static_cast<int32_t>(0x01020300u + seed);
  for (int i = 0; i < itemCount; ++i) {
    uint32_t v = seed * 977u + static_cast<uint32_t>(i) * 31u;
    std::string text;
    size_t length = 1 + v % 34;  // up to 34: longer texts are cut to the key length
    for (size_t c = 0; c < length; ++c) text.push_back(static_cast<char>('A' + (v + c * 7) % 26));
    image.Items.push_back({static_cast<int32_t>(100 + v), static_cast<int32_t>(v % 5), text});
  }
  return image;
}

bool CallOn(const DosTraceEntry& entry, const std::string& name) {
  // Without this test the subtraction below would wrap for a name longer than the entry's.
  if (entry.Name.size() < name.size()) return false;
  std::string tail = entry.Name.substr(entry.Name.size() - name.size());
  return std::equal(tail.begin(), tail.end(), name.begin(), [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) ==
           std::toupper(static_cast<unsigned char>(b));
  });
}

void ReplayTest::SetUp() {
  StartRunTime();
  StartEngine();
  StartPageBuffer();
  // A failed ASSERT in StartPageBuffer returns only from that function, so it has to be checked
  // for here.
  if (HasFatalFailure()) return;
  WriteStoreFiles();
}

void ReplayTest::StartPageBuffer() {
  InitEngine(false, 10000, 0);
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
}

void ReplayTest::TearDown() { DisarmDosFault(); }

void ReplayTest::WriteStoreFiles() {
  testkit::WriteHostFile(env.Path("ALLFILES.DAT"), store.DataBytes);
  testkit::WriteHostFile(env.Path("ALLFILES.IX"), store.IndexBytes);
}

void ReplayTest::WriteSave(const Bytes& image) {
  testkit::WriteSaveFile(env.Path("ALLFILES.DIA"), image);
}

StoreHandle ReplayTest::Open(bool readOnly, bool saveMode) {
  StoreHandle handle = nullptr;
  OpenStore(handle, "ALLFILES", readOnly, false, saveMode, false);
  return handle;
}

// The handle count and store list cover the whole engine, so no other store may be open when this
// is called.
void ReplayTest::ExpectNothingHeld(uint32_t heapFreeBefore) const {
  EXPECT_EQ(HeapFreeTotal(), heapFreeBefore);
  EXPECT_EQ(OpenDosHandleCount(), 0);
  EXPECT_EQ(Engine.OpenStoreList, nullptr);
}

uint8_t* ReplayTest::PutChangedPageInHeadSlot(StoreHandle owner, int32_t pageNo,
                                              const Bytes& page) {
  PageSlot* head = Engine.RingHead;
  uint8_t* frame = FrameAddress(head);
  std::copy(page.begin(), page.end(), frame);
  head->Owner = owner;
  head->KeyNo = 3;
  head->PageNo = pageNo;
  head->Dirty = true;
  return frame;
}

void ReplayTest::ExpectRefusedUntouched(const Bytes& save) {
  WriteSave(save);
  // A time stamp far in the past, so that any write in this run would show whatever the
  // clock's resolution.
  const std::string savePath = env.Path("ALLFILES.DIA");
  ASSERT_TRUE(testkit::SetOldModificationTime(savePath));
  auto before = testkit::SnapshotDirectory(env.Dir());
  uint32_t heapBefore = HeapFreeTotal();
  StartDosTrace();
  StoreHandle handle = Open();
  const auto trace = TakeDosTrace();
  EXPECT_FALSE(Outcome.LastOk);
  EXPECT_EQ(Outcome.LastResult, ResultReplayFailed);
  EXPECT_EQ(handle, nullptr);
  ExpectNothingHeld(heapBefore);
  EXPECT_EQ(testkit::SnapshotDirectory(env.Dir()), before);
  EXPECT_TRUE(testkit::HasOldModificationTime(savePath));
  // Catches writes that leave the bytes unchanged, and the zero-length write that cuts a file.
  for (const DosTraceEntry& call : trace) {
    EXPECT_FALSE(call.Function == 0x40 && CallOn(call, "ALLFILES.DIA"))
        << "a write to the save file";
  }
}

}  // namespace replaytest
