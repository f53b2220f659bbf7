// Fails every DOS call of an OpenStore + CloseStore in turn (as a DOS error and as a critical
// error), and every heap room test in turn: each run reports a code of the engine's table,
// leaks no heap and no handle, and leaves every file either as it was or as a successful run
// leaves it.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>

#include "engine/engine_state.h"
#include "platform/dos/emulated_dos.h"
#include "platform/runtime/heap.h"
#include "testkit/host_faults.h"
#include "tests/store/store_fixture.h"

using namespace offsweep;

namespace storetest {
namespace {

const std::set<uint16_t> KnownCodes = {9900,  9901,  9903,  9904,  9908,  10010, 10030,
                                       10060, 10065, 10070, 10075, 10100, 10110, 10120,
                                       10121, 10140, 10160, 10180, 10397, 10440};

struct Scenario {
  const char* Name;
  bool ReadOnly;
  bool SaveMode;
  Bytes SaveFile;  // empty: no save file on disk
};

Bytes HeaderBlockSaveFile() {
  // Header byte, one header block for the data file (no free-chain link), end block.
  Bytes save{0};
  testkit::PutLe16(save, 1, 1000);
  testkit::PutLe16(save, 3, 0);
  testkit::PutBytes(save, 5,
                    testkit::EncodeDataHeader({0, 0, RecordCount + 1, RecordLength, 2, 0}));
  testkit::PutLe32(save, 31, -2);
  testkit::PutLe16(save, 35, 2000);
  return save;
}

const Scenario Scenarios[] = {
    {"Writable", false, false, {}},
    {"WritableWithEmptySaveFile", false, false, Bytes{0x00}},
    {"SaveModeCreatesSaveFile", false, true, {}},
    {"ReadOnlyWithEmptySaveFile", true, false, Bytes{0x00}},
    {"WritableWithPendingSaveFile", false, false, HeaderBlockSaveFile()},
};

void PrintTo(const Scenario& row, std::ostream* out) { *out << row.Name; }

class OpenAnomalyTest : public StoreTest, public ::testing::WithParamInterface<Scenario> {
 protected:
  void Lay(const std::map<std::string, Bytes>& files) {
    for (const auto& entry : std::filesystem::directory_iterator(env.Dir())) {
      std::filesystem::remove(entry.path());
    }
    for (const auto& [name, bytes] : files) testkit::WriteHostFile(env.Path(name), bytes);
  }

  // OpenStore and, when it succeeded, CloseStore. A close that stopped before releasing the
  // store (its header write failed) is repeated, as a caller would.
  void OpenAndClose() {
    StoreHandle store = nullptr;
    OpenStore(store, "ALLFILES", GetParam().ReadOnly, false, GetParam().SaveMode, false);
    if (!Outcome.LastOk) return;
    CloseStore(store);
    if (store != nullptr) {
      uint16_t first = Outcome.LastResult;
      DisarmDosFault();
      CloseStore(store);
      ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
      Fail(first);
    }
  }

  void ExpectEachFileFrom(const std::map<std::string, Bytes>& original,
                          const std::map<std::string, Bytes>& success, const std::string& what) {
    for (const auto& [name, bytes] : testkit::SnapshotDirectory(env.Dir())) {
      auto o = original.find(name);
      auto s = success.find(name);
      bool asOriginal = o != original.end() && o->second == bytes;
      bool asSuccess = s != success.end() && s->second == bytes;
      // A save file emptied by its replay, whose delete then failed, holds nothing to replay:
      // as good as gone.
      bool emptiedSaveFile = name == "ALLFILES.DIA" && bytes.size() == 1 && s == success.end();
      EXPECT_TRUE(asOriginal || asSuccess || emptiedSaveFile) << what << ": " << name;
    }
  }
};

TEST_P(OpenAnomalyTest, EveryDosCallFailedInTurn) {
  const Scenario& scenario = GetParam();
  if (!scenario.SaveFile.empty())
    testkit::WriteHostFile(env.Path("ALLFILES.DIA"), scenario.SaveFile);
  const auto original = testkit::SnapshotDirectory(env.Dir());
  const uint32_t heapFree = HeapFreeTotal();

  ResetDosCallCounts();
  StartDosTrace();
  OpenAndClose();
  std::vector<DosTraceEntry> trace = TakeDosTrace();
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  const uint64_t calls = GetDosCallCounts().Calls;
  ASSERT_EQ(trace.size(), calls);
  const auto success = testkit::SnapshotDirectory(env.Dir());

  for (uint64_t n = 1; n <= calls; ++n) {
    for (DosFaultKind kind : {DosFaultKind::DosError, DosFaultKind::CriticalError}) {
      std::string what = "call " + std::to_string(n) + " (function " +
                         std::to_string(trace[n - 1].Function) + ")" +
                         (kind == DosFaultKind::DosError ? " DOS error" : " critical error");
      Lay(original);
      ArmDosFault(
          DosFault{n, 0, kind, static_cast<uint16_t>(kind == DosFaultKind::DosError ? 5 : 2)});
      OpenAndClose();
      EXPECT_TRUE(DosFaultFired()) << what;
      DisarmDosFault();
      // Every failure is reported, a failed commit included: data that may never have
      // reached the disk is not passed off as flushed.
      EXPECT_FALSE(Outcome.LastOk) << what;
      EXPECT_TRUE(KnownCodes.count(Outcome.LastResult) == 1) << what << ": " << Outcome.LastResult;
      if (kind == DosFaultKind::CriticalError && !Outcome.LastOk) {
        EXPECT_TRUE(Outcome.LastResult == 10110 || Outcome.LastResult == 10160 ||
                    Outcome.LastResult == 10010 || Outcome.LastResult == 10180)
            << what << ": " << Outcome.LastResult;
      }
      EXPECT_EQ(HeapFreeTotal(), heapFree) << what;
      EXPECT_EQ(OpenDosHandleCount(), 0) << what;
      EXPECT_TRUE(Engine.OpenStoreList == nullptr) << what;
      ExpectEachFileFrom(original, success, what);
    }
  }
}

TEST_P(OpenAnomalyTest, EveryHeapRoomTestFailedInTurn) {
  const Scenario& scenario = GetParam();
  if (!scenario.SaveFile.empty())
    testkit::WriteHostFile(env.Path("ALLFILES.DIA"), scenario.SaveFile);
  const auto original = testkit::SnapshotDirectory(env.Dir());
  const uint32_t heapFree = HeapFreeTotal();
  const uint64_t testsBefore = HeapRoomTestCount();
  OpenAndClose();
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  const uint64_t roomTests = HeapRoomTestCount() - testsBefore;
  ASSERT_GE(roomTests, 6u);  // block, key table, three descriptors, list node

  for (uint64_t n = 1; n <= roomTests; ++n) {
    Lay(original);
    ArmHeapRoomFailure(n);
    OpenAndClose();
    DisarmHeapRoomFailure();
    EXPECT_FALSE(Outcome.LastOk) << "room test " << n;
    EXPECT_TRUE(Outcome.LastResult == 10100 || Outcome.LastResult == 10030)
        << "room test " << n << ": " << Outcome.LastResult;
    EXPECT_EQ(HeapFreeTotal(), heapFree) << "room test " << n;
    EXPECT_EQ(OpenDosHandleCount(), 0) << "room test " << n;
    EXPECT_TRUE(testkit::SnapshotDirectory(env.Dir()) == original) << "room test " << n;
  }
}

// Fails each host call below the emulated DOS in turn: EIO (a read or write fault), ENXIO
// (a drive gone), ENOSPC, EINTR, and a transfer cut to half. An interrupted call is made again
// and the open and close end as an undisturbed one; any other failure is reported with a
// code of the engine's table and leaves nothing behind.
TEST_P(OpenAnomalyTest, EveryHostCallFailedInTurn) {
  const Scenario& scenario = GetParam();
  if (!scenario.SaveFile.empty())
    testkit::WriteHostFile(env.Path("ALLFILES.DIA"), scenario.SaveFile);
  const auto original = testkit::SnapshotDirectory(env.Dir());
  const uint32_t heapFree = HeapFreeTotal();
  testkit::ArmHostFault({1, testkit::HostFaultKind::None, 0});
  OpenAndClose();
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  const uint64_t calls = testkit::MatchingHostCalls();
  testkit::DisarmHostFault();
  const auto success = testkit::SnapshotDirectory(env.Dir());
  ASSERT_GT(calls, 4u);

  const testkit::HostFault kinds[] = {
      {1, testkit::HostFaultKind::Errno, EIO},       {1, testkit::HostFaultKind::Errno, ENXIO},
      {1, testkit::HostFaultKind::Errno, ENOSPC},    {1, testkit::HostFaultKind::Errno, EINTR},
      {1, testkit::HostFaultKind::ShortTransfer, 0},
  };
  for (const testkit::HostFault& kind : kinds) {
    for (uint64_t n = 1; n <= calls; ++n) {
      Lay(original);
      testkit::HostFault fault = kind;
      fault.AtCall = n;
      testkit::ArmHostFault(fault);
      OpenAndClose();
      const bool fired = testkit::HostFaultFired();
      const testkit::HostCall call = testkit::FiredHostCall();
      testkit::DisarmHostFault();
      const std::string what = "errno " + std::to_string(kind.Error) + " at host call " +
                               std::to_string(n) + " (" + testkit::HostCallName(call) + ")";
      if (!fired) continue;  // a short transfer counts only reads and writes
      if (kind.Error == EINTR) {
        EXPECT_TRUE(Outcome.LastOk) << what << ": " << Outcome.LastResult;
        EXPECT_TRUE(testkit::SnapshotDirectory(env.Dir()) == success) << what;
      } else {
        EXPECT_FALSE(Outcome.LastOk) << what;
      }
      if (!Outcome.LastOk) {
        EXPECT_TRUE(KnownCodes.count(Outcome.LastResult) == 1)
            << what << ": " << Outcome.LastResult;
      }
      EXPECT_EQ(HeapFreeTotal(), heapFree) << what;
      EXPECT_EQ(OpenDosHandleCount(), 0) << what;
      EXPECT_TRUE(Engine.OpenStoreList == nullptr) << what;
      ExpectEachFileFrom(original, success, what);
    }
  }
}

// The heap refuses each block of the open in turn after its room test passed: the store
// block, the key table, the three key descriptors, the list node. Each refusal reports the
// code of what could not be had and gives back every block and handle taken before it.
TEST_P(OpenAnomalyTest, EveryAllocationRefusedInTurn) {
  const Scenario& scenario = GetParam();
  if (!scenario.SaveFile.empty())
    testkit::WriteHostFile(env.Path("ALLFILES.DIA"), scenario.SaveFile);
  const auto original = testkit::SnapshotDirectory(env.Dir());
  const uint32_t heapFree = HeapFreeTotal();
  const uint32_t liveBlocks = HeapLiveBlockCount();
  const uint64_t getsBefore = HeapGetCount();
  OpenAndClose();
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  const std::vector<uint16_t> codes = {ResultNoRoomForStore,    ResultNoRoomForKeyTable,
                                       ResultNoRoomForKeyTable, ResultNoRoomForKeyTable,
                                       ResultNoRoomForKeyTable, ResultNoRoomForStore};
  ASSERT_EQ(HeapGetCount() - getsBefore, codes.size());

  for (uint64_t n = 1; n <= codes.size(); ++n) {
    Lay(original);
    ArmHeapGetFailure(n);
    OpenAndClose();
    DisarmHeapGetFailure();
    EXPECT_FALSE(Outcome.LastOk) << "allocation " << n;
    EXPECT_EQ(Outcome.LastResult, codes[n - 1]) << "allocation " << n;
    EXPECT_EQ(HeapFreeTotal(), heapFree) << "allocation " << n;
    EXPECT_EQ(HeapLiveBlockCount(), liveBlocks) << "allocation " << n;
    EXPECT_EQ(OpenDosHandleCount(), 0) << "allocation " << n;
    EXPECT_TRUE(Engine.OpenStoreList == nullptr) << "allocation " << n;
    EXPECT_TRUE(testkit::SnapshotDirectory(env.Dir()) == original) << "allocation " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Opens, OpenAnomalyTest, ::testing::ValuesIn(Scenarios),
                         [](const auto& row) { return std::string(row.param.Name); });

// Damaged headers are ordinary input: a seeded run of stores with a few bytes of their
// headers changed (and some files cut short) each opens or fails with a known code, and
// leaves nothing behind either way.
using DamagedStoreTest = StoreTest;

TEST_F(DamagedStoreTest, HeadersOpenOrFailCleanly) {
  const Bytes data = File("ALLFILES.DAT");
  const Bytes index = File("ALLFILES.IX");
  const uint32_t heapFree = HeapFreeTotal();
  uint32_t x = 12345;
  auto next = [&x](uint32_t bound) {
    x = x * 1103515245u + 12345u;
    return (x >> 8) % bound;
  };
  int opened = 0;
  for (int round = 0; round < 400; ++round) {
    Bytes d = data;
    Bytes ix = index;
    for (uint32_t i = 0, n = 1 + next(4); i < n; ++i) {
      if (next(2) == 0) {
        d[next(21)] = static_cast<uint8_t>(next(256));
      } else {
        ix[next(1060 + 26)] = static_cast<uint8_t>(next(256));
      }
    }
    if (next(8) == 0) d.resize(next(static_cast<uint32_t>(d.size())));
    if (next(8) == 0) ix.resize(next(static_cast<uint32_t>(ix.size())));
    testkit::WriteHostFile(env.Path("ALLFILES.DAT"), d);
    testkit::WriteHostFile(env.Path("ALLFILES.IX"), ix);
    const auto before = testkit::SnapshotDirectory(env.Dir());
    StoreHandle store = nullptr;
    OpenStore(store, "ALLFILES", true, false, false, false);
    if (!Outcome.LastOk) {
      EXPECT_TRUE(KnownCodes.count(Outcome.LastResult) == 1) << round << ": " << Outcome.LastResult;
      EXPECT_EQ(store, nullptr);
    } else {
      ++opened;
      const int32_t length = StoreRecordLength(store);
      Bytes buffer(static_cast<size_t>(std::min(length, 1 << 20)));
      ReadRecord(store, 1, buffer.data(), buffer.size(), false);
      if (length > (1 << 20)) {
        EXPECT_EQ(Outcome.LastResult, 10135) << round;
      }
      LiveRecordCount(store);
      CloseStore(store);
      EXPECT_TRUE(Outcome.LastOk) << round << ": " << Outcome.LastResult;
    }
    EXPECT_EQ(HeapFreeTotal(), heapFree) << round;
    EXPECT_EQ(OpenDosHandleCount(), 0) << round;
    EXPECT_TRUE(testkit::SnapshotDirectory(env.Dir()) == before) << round;
  }
  EXPECT_GT(opened, 0);
  EXPECT_LT(opened, 400);
}

}  // namespace
}  // namespace storetest
