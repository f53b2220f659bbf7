// Records read and written in place, the live count from memory, and the free-chain step.
#include "engine/engine_state.h"
#include "engine/pagebuffer/pagebuffer.h"
#include "engine/store/store.h"
#include "platform/dos/dos_service_table.h"
#include "platform/dos/emulated_dos.h"
#include "platform/machine/registers.h"
#include "tests/store/store_fixture.h"

using namespace offsweep;

namespace storetest {
namespace {

using RecordAccessTest = StoreTest;

TEST_F(RecordAccessTest, RecordZeroIsTheHeaderSlotAndCannotBeWritten) {
  StoreHandle store = Open();
  const Bytes before = File("ALLFILES.DAT");
  Bytes buffer(RecordLength + 10, 0xAA);
  ReadRecord(store, 0, buffer.data(), buffer.size(), false);
  EXPECT_TRUE(Outcome.LastOk);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + RecordLength, before.begin()));
  EXPECT_EQ(buffer[RecordLength], 0xAA) << "nothing past the record length";
  StartDosTrace();
  WriteRecord(store, 0, buffer.data(), buffer.size(), false);
  EXPECT_EQ(Outcome.LastResult, 10130);
  EXPECT_TRUE(TakeDosTrace().empty());
  CloseStore(store);
  EXPECT_TRUE(File("ALLFILES.DAT") == before);
}

TEST_F(RecordAccessTest, WritesLandInPlaceOrWhereTheyFall) {
  StoreHandle store = Open();
  Bytes before = File("ALLFILES.DAT");
  Bytes record = testkit::PatternRecord(RecordLength, 77);
  WriteRecord(store, 2, record.data(), record.size(), false);
  ASSERT_TRUE(Outcome.LastOk);
  WriteRecord(store, RecordCount + 2, record.data(), record.size(), false);
  ASSERT_TRUE(Outcome.LastOk);
  CloseStore(store);
  Bytes expected = before;
  testkit::PutRecord(expected, RecordLength, 2, record);
  testkit::PutRecord(expected, RecordLength, RecordCount + 2, record);
  EXPECT_TRUE(File("ALLFILES.DAT") == expected) << "header and other records untouched";
}

TEST_F(RecordAccessTest, PartOfARecordIsWrittenAloneOrRefusedBeforeAnyDosCall) {
  for (bool saveMode : {false, true}) {
    SCOPED_TRACE(saveMode ? "save mode" : "plain");
    WriteStore(env, StandardLayout());
    StoreHandle store = Open(false, saveMode);
    const Bytes before = File("ALLFILES.DAT");
    const Bytes bytes(RecordLength, 0x5A);
    struct Refused {
      int32_t RecNo, Offset;
      const uint8_t* Bytes;
      size_t Count;
      uint16_t Code;
    };
    const Refused refused[] = {
        {0, 0, bytes.data(), 1, 10130},                        // the header's slot
        {1, 0, nullptr, 1, 10135},                             // no bytes
        {1, 3, bytes.data(), 0, 10135},                        // nothing to write
        {1, -1, bytes.data(), 2, 10135},                       // before the record
        {1, RecordLength, bytes.data(), 1, 10135},             // after it
        {1, RecordLength - 3, bytes.data(), 4, 10135},         // running past its end
        {1, 1, bytes.data(), static_cast<size_t>(-1), 10135},  // a count that wraps
    };
    for (const Refused& r : refused) {
      StartDosTrace();
      WriteRecordBytes(store, r.RecNo, r.Offset, r.Bytes, r.Count);
      EXPECT_EQ(Outcome.LastResult, r.Code) << r.RecNo << " " << r.Offset << " " << r.Count;
      EXPECT_TRUE(TakeDosTrace().empty());
    }
    StartDosTrace();
    WriteRecordBytes(store, 3, 7, bytes.data(), 5);
    ASSERT_TRUE(Outcome.LastOk);
    WriteRecordBytes(store, 2, RecordLength - 1, bytes.data(), 1);
    ASSERT_TRUE(Outcome.LastOk);
    int commits = 0, writes = 0;
    for (const auto& e : TakeDosTrace()) {
      commits += e.Function == 0x68 && e.Name == "ALLFILES.DAT";
      if (e.Function == 0x40) {
        ++writes;
        EXPECT_EQ(e.Count, writes == 1 ? 5u : 1u);
      }
    }
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(commits, saveMode ? 2 : 0);
    Bytes expected = before;
    std::fill_n(expected.begin() + 3 * RecordLength + 7, 5, 0x5A);
    expected[3 * RecordLength - 1] = 0x5A;
    EXPECT_TRUE(File("ALLFILES.DAT") == expected) << "only the spans changed";
    CloseStore(store);
    EXPECT_TRUE(Outcome.LastOk);
  }
  EXPECT_EQ(OpenDosHandleCount(), 0);
}

TEST_F(RecordAccessTest, RecordCutShortFillsWhatIsThere) {
  Bytes data = File("ALLFILES.DAT");
  data.resize(data.size() - 5);
  testkit::WriteHostFile(env.Path("ALLFILES.DAT"), data);
  StoreHandle store = Open(true);
  Bytes buffer(RecordLength, 0xCC);
  ReadRecord(store, RecordCount, buffer.data(), buffer.size(), false);
  EXPECT_EQ(Outcome.LastResult, 10070);
  Bytes last = testkit::PatternRecord(RecordLength, RecordCount);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end() - 5, last.begin()));
  EXPECT_EQ(buffer[RecordLength - 5], 0xCC);
  ReadRecord(store, RecordCount + 3, buffer.data(), buffer.size(), false);
  EXPECT_EQ(Outcome.LastResult, 10070) << "wholly past the end";
  CloseStore(store);
}

// Part of a record is read as ReadRecord would judge the whole record; the file's length is
// asked of DOS only when a record ends past the length known.
TEST_F(RecordAccessTest, PartOfARecordIsReadAsTheWholeRecordWouldBe) {
  Bytes data = File("ALLFILES.DAT");
  data.resize(data.size() - 5);  // the last record loses its last five bytes
  testkit::WriteHostFile(env.Path("ALLFILES.DAT"), data);
  StoreHandle store = Open();
  auto sizeLookups = [](const std::vector<DosTraceEntry>& trace) {
    int n = 0;
    for (const auto& e : trace) n += e.Function == 0x42 && e.SubFunction == 2;
    return n;
  };
  Bytes buffer(RecordLength, 0xCC);
  StartDosTrace();
  for (int32_t recNo : {2, 1, 3}) {
    ReadRecordBytes(store, recNo, 4, buffer.data(), 10);
    ASSERT_TRUE(Outcome.LastOk) << recNo;
    Bytes expected = testkit::PatternRecord(RecordLength, recNo);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 10, expected.begin() + 4)) << recNo;
    EXPECT_EQ(buffer[10], 0xCC) << "nothing past the span";
  }
  EXPECT_EQ(sizeLookups(TakeDosTrace()), 1);

  // The last record is cut short although the span is there: 10070, with the span placed.
  StartDosTrace();
  ReadRecordBytes(store, RecordCount, 0, buffer.data(), 10);
  EXPECT_EQ(Outcome.LastResult, 10070);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 10,
                         testkit::PatternRecord(RecordLength, RecordCount).begin()));
  ReadRecordBytes(store, RecordCount + 3, 0, buffer.data(), 10);
  EXPECT_EQ(Outcome.LastResult, 10070) << "wholly past the end";
  EXPECT_EQ(sizeLookups(TakeDosTrace()), 2);

  // A record added at the end since is found whole: the length is asked again.
  const Bytes added = testkit::PatternRecord(RecordLength, 9);
  WriteRecord(store, RecordCount + 1, added.data(), added.size(), false);
  ASSERT_TRUE(Outcome.LastOk);
  ReadRecordBytes(store, RecordCount + 1, RecordLength - 1, buffer.data(), 1);
  ASSERT_TRUE(Outcome.LastOk);
  EXPECT_EQ(buffer[0], added.back());

  const std::pair<int32_t, size_t> badSpans[] = {{-1, 1}, {0, 0}, {RecordLength - 1, 2}};
  for (auto [offset, count] : badSpans) {
    StartDosTrace();
    ReadRecordBytes(store, 1, offset, buffer.data(), count);
    EXPECT_EQ(Outcome.LastResult, 10135) << offset << " " << count;
    EXPECT_TRUE(TakeDosTrace().empty());
  }
  ReadRecordBytes(store, 1, 0, nullptr, 1);
  EXPECT_EQ(Outcome.LastResult, 10135);
  ReadRecordBytes(store, INT32_MAX / RecordLength + 1, 0, buffer.data(), 1);
  EXPECT_EQ(Outcome.LastResult, 10140) << "the whole record's place leaves the signed range";
  CloseStore(store);
  EXPECT_EQ(OpenDosHandleCount(), 0);
}

TEST_F(RecordAccessTest, SaveModeFlushesEveryWrite) {
  for (bool saveMode : {false, true}) {
    StoreHandle store = Open(false, saveMode);
    Bytes record(RecordLength, 1);
    StartDosTrace();
    WriteRecord(store, 1, record.data(), record.size(), false);
    auto trace = TakeDosTrace();
    EXPECT_TRUE(Outcome.LastOk);
    int commits = 0;
    for (const auto& e : trace) commits += e.Function == 0x68 && e.Name == "ALLFILES.DAT";
    EXPECT_EQ(commits, saveMode ? 1 : 0);
    // A failed flush after the write reports its code although the record was written.
    if (saveMode) {
      Engine.UseCommitFile = false;
      ArmDosFault(DosFault{1, 0x3E, DosFaultKind::DosError, 6});
      record.assign(RecordLength, 2);
      WriteRecord(store, 1, record.data(), record.size(), false);
      EXPECT_EQ(Outcome.LastResult, 9904);
      Engine.UseCommitFile = true;
      // Close the duplicate that the failed close left open.
      CloseDosHandle(8);
    }
    CloseStore(store);
    EXPECT_TRUE(Outcome.LastOk);
  }
  EXPECT_EQ(File("ALLFILES.DAT")[RecordLength], 2);
  EXPECT_EQ(OpenDosHandleCount(), 0);
}

// The calls that reach the service table, and a commit refused with a chosen DOS error
// (0: passed on).
std::vector<uint8_t> TableFunctions;
uint16_t RefuseCommitWith = 0;
void WatchingDosCall(Registers& regs) {
  TableFunctions.push_back(HighByte(regs.AX));
  if (HighByte(regs.AX) == 0x68 && RefuseCommitWith != 0) {
    regs.AX = RefuseCommitWith;
    regs.Flags |= CarryFlag;
    return;
  }
  EmulatedDosCall(regs);
}

// CommitStore commits the data file through the service table (68h, or the duplicate closed
// again where DOS lacks it), does nothing for a store open read-only, and reports a refused
// commit with the file layer's code; the entry guard refuses what is not an open store.
TEST_F(RecordAccessTest, CommitStoreCommitsTheDataFileThroughTheServiceTable) {
  struct Case {
    const char* What;
    bool ReadOnly;
    uint16_t Refusal;
    std::vector<uint8_t> Calls;
    uint16_t Result;
    uint32_t HostSyncs;
  } const cases[] = {
      {"committed", false, 0, {0x68}, 0, 1},
      {"read-only: nothing", true, 0, {}, 0, 0},
      {"DOS without commit: duplicate closed", false, 1, {0x68, 0x45, 0x3E}, 0, 1},
      {"invalid handle", false, 6, {0x68}, 9904, 0},
      {"access denied", false, 5, {0x68}, 10140, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    StoreHandle store = Open(c.ReadOnly);
    ASSERT_TRUE(Outcome.LastOk);
    const Bytes data = File("ALLFILES.DAT");
    ServiceTable.DosCall = WatchingDosCall;
    TableFunctions.clear();
    RefuseCommitWith = c.Refusal;
    ResetDosCallCounts();
    CommitStore(store);
    EXPECT_EQ(Outcome.LastResult, c.Result);
    EXPECT_EQ(Outcome.LastOk, c.Result == 0);
    EXPECT_EQ(TableFunctions, c.Calls);
    EXPECT_EQ(GetDosCallCounts().HostSyncs, c.HostSyncs);
    RefuseCommitWith = 0;
    InstallDefaultServiceTable();
    CloseStore(store);
    EXPECT_TRUE(Outcome.LastOk);
    EXPECT_TRUE(File("ALLFILES.DAT") == data);
  }
  StoreHandle closed = nullptr;
  CommitStore(closed);
  EXPECT_FALSE(Outcome.LastOk);
  EXPECT_EQ(Outcome.LastResult, ResultBadHandle);
  EXPECT_EQ(OpenDosHandleCount(), 0);
}

TEST_F(RecordAccessTest, LiveRecordCountIsTakenFromMemory) {
  StoreLayout layout = StandardLayout();
  layout.Data.AllocatedCount = 120;
  layout.Data.FreeCount = 7;
  WriteStore(env, layout);
  StoreHandle store = Open();
  ResetDosCallCounts();
  EXPECT_EQ(LiveRecordCount(store), 113);
  EXPECT_EQ(GetDosCallCounts().Calls, 0u);
  // Damaged counts far apart wrap instead of overflowing.
  store->KeyTable[0]->AllocatedCount = INT32_MIN;
  store->KeyTable[0]->FreeCount = 1;
  EXPECT_EQ(LiveRecordCount(store), INT32_MAX);
  store->KeyTable[0]->AllocatedCount = 120;
  store->KeyTable[0]->FreeCount = 7;
  CloseStore(store);
}

TEST_F(RecordAccessTest, ReleaseSlotChainsTheSlot) {
  StoreLayout layout = StandardLayout();
  layout.Data.FreeHead = 2;
  layout.Data.FreeCount = 1;
  WriteStore(env, layout);
  StoreHandle store = Open();
  ASSERT_TRUE(ReleaseSlot(*store, 0, 5));
  ASSERT_TRUE(Outcome.LastOk);
  EXPECT_EQ(store->KeyTable[0]->FreeHead, 5);
  EXPECT_EQ(store->KeyTable[0]->FreeCount, 2);
  EXPECT_TRUE(store->KeyTable[0]->HeaderChanged);
  Bytes data = File("ALLFILES.DAT");
  EXPECT_EQ(data[5 * RecordLength], 2);
  EXPECT_EQ(data[5 * RecordLength + 1], 0);
  Bytes record5 = testkit::PatternRecord(RecordLength, 5);
  EXPECT_TRUE(std::equal(data.begin() + 5 * RecordLength + 4, data.begin() + 6 * RecordLength,
                         record5.begin() + 4));

  // Page 1 of key 2 lies at 2616 + 1060; a failed write leaves the chain as it was.
  ASSERT_TRUE(ReleaseSlot(*store, 2, 1));
  ASSERT_TRUE(Outcome.LastOk);
  EXPECT_EQ(File("ALLFILES.IX")[2616 + 1060], 0);
  EXPECT_EQ(store->KeyTable[2]->FreeHead, 1);
  ArmDosFault(DosFault{1, 0x40, DosFaultKind::DosError, 5});
  EXPECT_FALSE(ReleaseSlot(*store, 2, 2));
  EXPECT_EQ(Outcome.LastResult, 10140);
  EXPECT_EQ(store->KeyTable[2]->FreeHead, 1);
  EXPECT_EQ(store->KeyTable[2]->FreeCount, 1);

  // Entry numbers that name no entry (as a damaged save file may) touch nothing.
  for (int k : {-1, 3, 11}) {
    ClearResult();
    EXPECT_FALSE(ReleaseSlot(*store, k, 1)) << k;
    EXPECT_EQ(Outcome.LastResult, 10164) << k;
    EXPECT_FALSE(WriteHeader(*store, k)) << k;
    EXPECT_EQ(Outcome.LastResult, 10164) << k;
    EXPECT_FALSE(ReadHeader(*store, k)) << k;
    EXPECT_EQ(Outcome.LastResult, 10164) << k;
  }
  CloseStore(store);
}

TEST_F(RecordAccessTest, HeadersRoundTrip) {
  StoreHandle store = Open();
  const Bytes index = File("ALLFILES.IX");
  ASSERT_TRUE(WriteHeader(*store, 2));
  ASSERT_TRUE(Outcome.LastOk);
  Bytes expected = index;
  expected[1060 + 20] = 1;  // duplicates allowed (2 as read), written as 1
  expected[1060 + 21] = 0;  // the unused byte is written as 0
  EXPECT_TRUE(File("ALLFILES.IX") == expected);
  store->KeyTable[0]->FreeHead = -7;
  EXPECT_TRUE(WriteHeader(*store, 0, 0));
  uint8_t invalid = 9;
  store->KeyTable[0]->FreeHead = 0;
  EXPECT_TRUE(ReadHeader(*store, 0, &invalid));
  EXPECT_TRUE(Outcome.LastOk);
  EXPECT_EQ(store->KeyTable[0]->FreeHead, -7);
  EXPECT_EQ(invalid, 0);
  Bytes data = File("ALLFILES.DAT");
  EXPECT_EQ(data[16], 2);
  EXPECT_EQ(data[17], 0);
  store->KeyTable[0]->FreeHead = 0;
  CloseStore(store);
}

// The steps below the operations say what they did in what they return: a failure that came
// before them neither stops them nor is wiped out by them, so whoever has yet to read it still
// finds it. Their own failure takes its place.
TEST_F(RecordAccessTest, StepsLeaveAnEarlierFailureForItsReader) {
  StoreHandle store = Open();
  const Bytes before = File("ALLFILES.DAT");
  Fail(ResultDamagedIndex);
  EXPECT_TRUE(ReadHeader(*store, 0));
  EXPECT_TRUE(ReadHeader(*store, 1));
  EXPECT_TRUE(WriteHeader(*store, 0, 0));
  EXPECT_TRUE(WriteHeader(*store, 1));
  store->KeyTable[2]->HeaderChanged = true;
  EXPECT_TRUE(FlushStore(store, false));
  EXPECT_FALSE(store->KeyTable[2]->HeaderChanged);
  EXPECT_FALSE(Outcome.LastOk);
  EXPECT_EQ(Outcome.LastResult, ResultDamagedIndex);
  EXPECT_TRUE(File("ALLFILES.DAT") == before);

  ArmDosFault(DosFault{1, 0x40, DosFaultKind::DosError, 5});
  EXPECT_FALSE(WriteHeader(*store, 0, 0));
  EXPECT_EQ(Outcome.LastResult, ResultDosError);
  CloseStore(store);
  EXPECT_TRUE(Outcome.LastOk);
}

}  // namespace
}  // namespace storetest
