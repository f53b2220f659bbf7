// The DOS file layer as DOS sees it: transfers split into 65520-byte pieces, one host
// transfer and no host seek per record, the direct calls bypassing the service table, the
// three ways of flushing, names cut to 64 characters, and positions outside the signed 32-bit range
// refused.
#include <string>

#include "engine/engine_state.h"
#include "engine/file/storefile.h"
#include "platform/dos/dos_service_table.h"
#include "platform/dos/emulated_dos.h"
#include "platform/runtime/runtime.h"
#include "tests/store/store_fixture.h"

using namespace offsweep;

namespace storetest {
namespace {

using FileLayerTest = StoreTest;

std::vector<uint32_t> CountsOf(const std::vector<DosTraceEntry>& trace, uint8_t function) {
  std::vector<uint32_t> counts;
  for (const auto& e : trace) {
    if (e.Function == function) counts.push_back(e.Count);
  }
  return counts;
}

void WriteBigStore(const testkit::TestEnvironment& env, int32_t recordLength) {
  testkit::DataFileHeader header{0, 0, 1, recordLength, 0, 0};
  Bytes data = testkit::MakeDataFile(header);
  testkit::PutRecord(data, recordLength, 1, testkit::PatternRecord(recordLength, 9));
  testkit::WriteHostFile(env.Path("BIG.DAT"), data);
}

TEST_F(FileLayerTest, TransfersAreSplitIntoPiecesOf65520) {
  struct Split {
    int32_t RecordLength;
    std::vector<uint32_t> Pieces;
  };
  const Split splits[] = {{65520, {65520}}, {65521, {65520, 1}}, {131041, {65520, 65520, 1}}};
  for (const Split& s : splits) {
    WriteBigStore(env, s.RecordLength);
    StoreHandle store = nullptr;
    OpenStore(store, "BIG", false, false, false, false);
    ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
    Bytes buffer(static_cast<size_t>(s.RecordLength));
    StartDosTrace();
    ReadRecord(store, 1, buffer.data(), buffer.size(), false);
    auto trace = TakeDosTrace();
    EXPECT_TRUE(Outcome.LastOk) << Outcome.LastResult;
    EXPECT_EQ(CountsOf(trace, 0x3F), s.Pieces) << s.RecordLength;
    EXPECT_TRUE(buffer == testkit::PatternRecord(s.RecordLength, 9)) << "pieces laid back to back";

    for (auto& b : buffer) b = static_cast<uint8_t>(b ^ 0xFF);
    StartDosTrace();
    WriteRecord(store, 1, buffer.data(), buffer.size(), false);
    trace = TakeDosTrace();
    EXPECT_TRUE(Outcome.LastOk);
    EXPECT_EQ(CountsOf(trace, 0x40), s.Pieces) << s.RecordLength;
    CloseStore(store);
    Bytes data = File("BIG.DAT");
    EXPECT_TRUE(Bytes(data.begin() + s.RecordLength, data.end()) == buffer);
  }
}

int TableCalls = 0;
void CountingDosCall(Registers& regs) {
  ++TableCalls;
  EmulatedDosCall(regs);
}

TEST_F(FileLayerTest, RecordTransfersAreOneHostCallAndBypassTheServiceTable) {
  StoreHandle store = Open();
  ServiceTable.DosCall = CountingDosCall;
  TableCalls = 0;
  ResetDosCallCounts();
  Bytes buffer(RecordLength);
  ReadRecord(store, 3, buffer.data(), buffer.size(), false);
  WriteRecord(store, 3, buffer.data(), buffer.size(), false);
  ASSERT_TRUE(Outcome.LastOk);
  DosCallCounts counts = GetDosCallCounts();
  EXPECT_EQ(counts.HostReads, 1u);
  EXPECT_EQ(counts.HostWrites, 1u);
  EXPECT_EQ(counts.HostSeeks, 0u);
  EXPECT_EQ(counts.Calls, 4u);  // seek and read, seek and write
  EXPECT_EQ(TableCalls, 0);
  CloseStore(store);
  EXPECT_GT(TableCalls, 0);  // closes go through the table
  InstallDefaultServiceTable();
}

TEST_F(FileLayerTest, ZeroCountsAndShortReads) {
  StoreFile file;
  AssignStoreFile(file, "ALLFILES.DAT");
  ClearResult();
  OpenStoreFile(file, false);
  ASSERT_TRUE(Outcome.LastOk);
  uint8_t buffer[8] = {};
  ReadStoreFileAt(file, 100, 0, buffer);
  EXPECT_TRUE(Outcome.LastOk) << "a zero-byte read succeeds";
  // Past the end: the bytes present are placed, then 10070.
  const int32_t size = (RecordCount + 1) * RecordLength;
  ReadStoreFileAt(file, size - 3, 8, buffer);
  EXPECT_EQ(Outcome.LastResult, 10070);
  Bytes last = testkit::PatternRecord(RecordLength, RecordCount);
  EXPECT_EQ(buffer[0], last[RecordLength - 3]);
  EXPECT_EQ(buffer[2], last[RecordLength - 1]);
  EXPECT_EQ(buffer[3], 0);
  ClearResult();
  WriteStoreFileAt(file, 100, 0, buffer);
  EXPECT_TRUE(Outcome.LastOk);
  int32_t truncated = 0;
  EXPECT_TRUE(StoreFileSize(file, truncated));
  EXPECT_EQ(truncated, 100);
  CloseStoreFile(file);
  EXPECT_TRUE(Outcome.LastOk);
  EXPECT_EQ(File("ALLFILES.DAT").size(), 100u);
  // A closed file reaches DOS with handle 0xFFFF: invalid handle.
  CloseStoreFile(file);
  EXPECT_EQ(Outcome.LastResult, 9904);
}

TEST_F(FileLayerTest, NamesAreCutTo64Characters) {
  const std::string cut = std::string(60, 'N') + ".DAT";
  testkit::WriteHostFile(env.Path(cut), Bytes{1, 2, 3});
  StoreFile file;
  AssignStoreFile(file, cut + "TRAILING");
  EXPECT_EQ(std::string(file.Name), cut);
  EXPECT_EQ(file.Handle, 0xFFFF);
  ClearResult();
  OpenStoreFile(file, true);
  EXPECT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  CloseStoreFile(file);
}

// The duplicate-and-close stands in only for a DOS without the commit call (error 1); any
// other failed commit is the flush's failure, with the file layer's code, so that data that
// may never reach the disk is not reported as flushed.
TEST_F(FileLayerTest, FlushTakesCommitThenDuplicateThenReopen) {
  struct Path {
    const char* What;
    bool UseCommit;
    uint8_t FailFunction;  // 0: none
    DosFaultKind Kind;
    uint16_t Code;
    std::vector<uint8_t> Calls;
    bool InPlace;
    uint16_t Result;
  };
  const Path paths[] = {
      {"commit", true, 0, DosFaultKind::None, 0, {0x68}, true, 0},
      {"no commit call", true, 0x68, DosFaultKind::DosError, 1, {0x68, 0x45, 0x3E}, true, 0},
      {"commit fails", true, 0x68, DosFaultKind::DosError, 5, {0x68}, true, 10140},
      {"commit on a bad handle", true, 0x68, DosFaultKind::DosError, 6, {0x68}, true, 9904},
      {"commit drive not ready", true, 0x68, DosFaultKind::CriticalError, 2, {0x68}, true, 10110},
      {"commit write fault", true, 0x68, DosFaultKind::CriticalError, 10, {0x68}, true, 10140},
      {"old DOS", false, 0, DosFaultKind::None, 0, {0x45, 0x3E}, true, 0},
      {"no duplicate", false, 0x45, DosFaultKind::DosError, 4, {0x45, 0x3E, 0x3D}, false, 0},
  };
  for (const Path& p : paths) {
    SCOPED_TRACE(p.What);
    StoreFile file;
    AssignStoreFile(file, "ALLFILES.DAT");
    ClearResult();
    OpenStoreFile(file, false);
    SeekStoreFile(file, 200);
    Engine.UseCommitFile = p.UseCommit;
    if (p.FailFunction != 0) ArmDosFault(DosFault{1, p.FailFunction, p.Kind, p.Code});
    StartDosTrace();
    bool inPlace = FlushStoreFile(file);
    auto trace = TakeDosTrace();
    EXPECT_EQ(Outcome.LastResult, p.Result);
    EXPECT_EQ(Outcome.LastOk, p.Result == 0);
    EXPECT_FALSE(Engine.DriveNotReady) << "taken by the flush, not left for a later step";
    EXPECT_EQ(inPlace, p.InPlace);
    std::vector<uint8_t> calls;
    for (const auto& e : trace) calls.push_back(e.Function);
    EXPECT_EQ(calls, p.Calls);
    // The file stays open for writing, at position 0 after a reopen.
    ClearResult();
    const uint8_t mark = 0xEE;
    WriteStoreFile(file, &mark, 1);
    EXPECT_TRUE(Outcome.LastOk);
    CloseStoreFile(file);
    Bytes data = File("ALLFILES.DAT");
    EXPECT_EQ(data[p.InPlace ? 200 : 0], 0xEE);
    WriteStore(env, StandardLayout());
  }
  Engine.UseCommitFile = true;
  EXPECT_EQ(OpenDosHandleCount(), 0);
}

TEST_F(FileLayerTest, FailedDuplicateCloseIsReported) {
  StoreFile file;
  AssignStoreFile(file, "ALLFILES.DAT");
  ClearResult();
  OpenStoreFile(file, false);
  Engine.UseCommitFile = false;
  ArmDosFault(DosFault{1, 0x3E, DosFaultKind::DosError, 6});
  EXPECT_TRUE(FlushStoreFile(file));
  EXPECT_EQ(Outcome.LastResult, 9904);
  Engine.UseCommitFile = true;
  ClearResult();
  CloseStoreFile(file);
  // The duplicate whose close "failed" is still open in the emulation; close it by number.
  CloseDosHandle(6);
  EXPECT_EQ(OpenDosHandleCount(), 0);
}

TEST_F(FileLayerTest, DriveNotReadyIsTakenOnceAndClearedOnEntry) {
  StoreHandle store = Open();
  Bytes buffer(RecordLength);
  // A pending 152 from other code of the program fails the next engine file step once.
  SetPendingIOResult(152);
  ReadRecord(store, 1, buffer.data(), buffer.size(), false);
  EXPECT_EQ(Outcome.LastResult, 10110);
  ReadRecord(store, 1, buffer.data(), buffer.size(), false);
  EXPECT_TRUE(Outcome.LastOk);
  // What the hook noted before an operation began is not that operation's failure.
  Engine.DriveNotReady = true;
  ReadRecord(store, 1, buffer.data(), buffer.size(), false);
  EXPECT_TRUE(Outcome.LastOk);
  // A critical error on the write: 10110 although DOS returned 152, and nothing stored.
  ArmDosFault(DosFault{1, 0x40, DosFaultKind::CriticalError, 2});
  WriteRecord(store, 1, buffer.data(), buffer.size(), false);
  EXPECT_EQ(Outcome.LastResult, 10110);
  EXPECT_FALSE(Engine.DriveNotReady);
  CloseStore(store);
}

// A record whose bytes would leave the signed 32-bit range is refused before any DOS call:
// used wrapped, its position would land inside other records (0x04000001 * 64 is record 1).
TEST_F(FileLayerTest, RecordPositionsOutsideTheSignedRangeAreRefusedBeforeAnyCall) {
  struct Place {
    int32_t RecNo;
    uint16_t Result;  // of a read; a refused record is refused by a write just the same
  };
  const Place places[] = {
      {0x04000001, 10140}, {0x7FFFFFFF, 10140}, {-1, 10140},
      {INT32_MIN, 10140},  {0x02000000, 10140},  // starts at 2^31
      {0x01FFFFFF, 10070},  // ends at 2^31: a real position, past the end of the file
  };
  for (bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only" : "read and write");
    StoreHandle store = Open(readOnly);
    const Bytes data = File("ALLFILES.DAT");
    Bytes buffer(RecordLength, 0xA5);
    for (const Place& p : places) {
      SCOPED_TRACE(p.RecNo);
      const bool refused = p.Result == 10140;
      StartDosTrace();
      ReadRecord(store, p.RecNo, buffer.data(), buffer.size(), false);
      EXPECT_EQ(TakeDosTrace().empty(), refused);
      EXPECT_EQ(Outcome.LastResult, refused && readOnly ? 10397 : p.Result);
      if (readOnly || !refused) continue;
      StartDosTrace();
      WriteRecord(store, p.RecNo, buffer.data(), buffer.size(), false);
      EXPECT_TRUE(TakeDosTrace().empty());
      EXPECT_EQ(Outcome.LastResult, 10140);
      EXPECT_EQ(File("ALLFILES.DAT"), data);
    }
    CloseStore(store);
    EXPECT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  }
}

}  // namespace
}  // namespace storetest
