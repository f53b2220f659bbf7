// The verifier when DOS fails one call in turn, and on stores of random damage: it always
// ends, leaves no file open, changes no byte, and never calls a store it could not fully read
// clean.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "platform/dos/emulated_dos.h"
#include "testkit/filelist.h"
#include "verify_fixture.h"

using namespace offsweep;

namespace verifiertest {
namespace {

using Snapshot = std::map<std::string, Bytes>;

// Every call of one DOS function failed in turn, as a DOS error and as a drive that is not
// ready: a failed open, seek or read always shows as unreadable or as a problem; a failed
// close only has to be cleaned up after.
TEST_F(VerifyTest, EachFailedDosCallIsReportedAndCleanedUp) {
  Write(Lay({ExampleKey()}));
  const Snapshot files = testkit::SnapshotDirectory(env.Dir());
  struct Failure {
    uint8_t Function;
    DosFaultKind Kind;
    uint16_t Code;
    bool MustShow;
  } const failures[] = {
      {0x3D, DosFaultKind::DosError, 5, true},   {0x3F, DosFaultKind::DosError, 5, true},
      {0x3F, DosFaultKind::ShortCount, 3, true}, {0x3F, DosFaultKind::CriticalError, 2, true},
      {0x42, DosFaultKind::DosError, 6, true},   {0x3E, DosFaultKind::DosError, 6, false},
  };
  for (const Failure& f : failures) {
    int calls = 0;
    for (uint64_t at = 1;; ++at) {
      SCOPED_TRACE("function " + std::to_string(f.Function) + " call " + std::to_string(at));
      ArmDosFault({at, f.Function, f.Kind, f.Code});
      Check();
      const bool fired = DosFaultFired();
      DisarmDosFault();
      if (!fired) break;
      ++calls;
      EXPECT_EQ(OpenDosHandleCount(), 0);
      if (f.MustShow) {
        EXPECT_TRUE(!report.Readable || report.Problems > 0);
      }
    }
    EXPECT_GT(calls, 0) << "function " << int{f.Function};
  }
  EXPECT_EQ(testkit::SnapshotDirectory(env.Dir()), files);
  Check();
  EXPECT_EQ(report.Problems, 0);
}

// A small seeded generator, so that every run damages the same bytes.
struct Random {
  uint64_t State;
  uint64_t Next() {
    State = State * 6364136223846793005ull + 1442695040888963407ull;
    return State >> 33;
  }
  size_t Below(size_t bound) { return static_cast<size_t>(Next() % bound); }
};

// Random bytes over the headers, the pages and the save file of a store of four levels: the
// check ends every time, changes nothing and keeps no file open (the sanitizer build watches
// every read).
TEST_F(VerifyTest, RandomDamageNeverMakesItFailOrHang) {
  testkit::FileListOptions options;
  options.EntryCount = 150;
  testkit::FileListStoreOptions storeOptions;
  storeOptions.ItemsPerPage = 4;
  testkit::WriteFileListStore(env.Dir(), testkit::GenerateFileList(options), storeOptions);
  const Bytes data = testkit::ReadHostFile(env.Path("ALLFILES.DAT"));
  const Bytes index = testkit::ReadHostFile(env.Path("ALLFILES.IX"));
  Random random{12345};
  for (int round = 0; round < 250; ++round) {
    Bytes damagedData = data;
    Bytes damagedIndex = index;
    const int flips = 1 + static_cast<int>(random.Below(12));
    for (int i = 0; i < flips; ++i) {
      const size_t where = random.Below(8);
      const auto value = static_cast<uint8_t>(random.Next());
      if (where == 0) {
        damagedData[random.Below(64)] = value;  // the header and record 1's first bytes
      } else if (where == 1) {
        damagedIndex[random.Below(64)] = value;  // the key headers
      } else {
        damagedIndex[random.Below(damagedIndex.size())] = value;
      }
    }
    testkit::WriteHostFile(env.Path("ALLFILES.DAT"), damagedData);
    testkit::WriteHostFile(env.Path("ALLFILES.IX"), damagedIndex);
    if (round % 3 == 0) {
      Bytes save(1 + random.Below(200));
      for (uint8_t& b : save) b = static_cast<uint8_t>(random.Next() % 8 == 0 ? 0 : random.Next());
      testkit::WriteHostFile(env.Path("ALLFILES.DIA"), save);
    } else {
      std::remove(env.Path("ALLFILES.DIA").c_str());
    }
    // Reading the files back is what takes time in the sanitizer build: every tenth round.
    const bool compare = round % 10 == 0;
    const Snapshot files = compare ? testkit::SnapshotDirectory(env.Dir()) : Snapshot();
    VerifyStore("ALLFILES", nullptr, report);
    EXPECT_TRUE(report.Readable) << "round " << round;
    EXPECT_EQ(OpenDosHandleCount(), 0) << "round " << round;
    if (compare) {
      ASSERT_EQ(testkit::SnapshotDirectory(env.Dir()), files) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace verifiertest

namespace verifiertest {
namespace {

size_t RecordAt(int32_t record) { return static_cast<size_t>(record) * 32; }

// The free records of an open store: the chain's records in the map, or 10260 for a chain
// that loops or leaves the records, and the file layer's code for a failed read.
TEST_F(VerifyTest, FreeRecordsOfAnOpenStore) {
  struct Chain {
    const char* Title;
    int32_t Head, Count;
    std::vector<std::pair<int32_t, int32_t>> Links;  // record, its link
    uint16_t Code;
    std::vector<int32_t> Free;
  } const chains[] = {
      {"empty", 0, 0, {}, ResultOk, {}},
      {"two records", 4, 2, {{4, 2}, {2, 0}}, ResultOk, {2, 4}},
      {"a loop", 4, 2, {{4, 2}, {2, 4}}, ResultDamagedIndex, {2, 4}},
      {"out of range", 4, 1, {{4, 9}}, ResultDamagedIndex, {4}},
  };
  for (const Chain& c : chains) {
    SCOPED_TRACE(c.Title);
    StoreImage image = Lay({ExampleKey()});
    testkit::PutLe32(image.Data, 0, c.Head);
    testkit::PutLe32(image.Data, 4, c.Count);
    for (auto [record, link] : c.Links) testkit::PutLe32(image.Data, RecordAt(record), link);
    Write(image);
    StoreHandle store = nullptr;
    OpenStore(store, "T", true, true, false, false);
    ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
    SlotBitmap free;
    MapFreeRecords(store, free);
    EXPECT_EQ(Outcome.LastResult, c.Code);
    EXPECT_EQ(Outcome.LastOk, c.Code == ResultOk);
    EXPECT_EQ(AllocatedRecordCount(store), 5);
    for (int32_t n = 1; n <= 5; ++n) {
      EXPECT_EQ(SlotMarked(free, n), std::count(c.Free.begin(), c.Free.end(), n) == 1) << n;
    }
    ArmDosFault({1, 0x3F, DosFaultKind::DosError, 5});
    MapFreeRecords(store, free);
    const bool fired = DosFaultFired();
    DisarmDosFault();
    // A read that DOS refuses on a store opened read-only (none is made for an empty chain).
    EXPECT_EQ(fired, c.Head != 0);
    EXPECT_EQ(Outcome.LastResult, fired ? ResultReadOnlyDosError : ResultOk);
    CloseStore(store);
    EXPECT_TRUE(Outcome.LastOk);
    EXPECT_EQ(OpenDosHandleCount(), 0);
  }
  SlotBitmap none;
  MapFreeRecords(nullptr, none);
  EXPECT_EQ(Outcome.LastResult, ResultBadHandle);
  EXPECT_EQ(none.Limit, 0);
}

}  // namespace
}  // namespace verifiertest
