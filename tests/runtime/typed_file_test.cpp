/*
 * Checks record files read through emulated DOS calls, where a failure is not returned but left as
 * a pending result that IOResult reads and clears. While a result is pending the file operations
 * do nothing, so a test can run a whole open, seek, read and close sequence and look at the result
 * once at the end. The fixture writes a 1312-byte file, binds file_ to it where a test asks, and
 * finally checks that no handle is left open and that the file is unchanged.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/dos/emulated_dos.h"
#include "platform/runtime/runtime.h"
#include "testkit/test_environment.h"

using namespace offsweep;

namespace {

constexpr uint16_t AreaRecordSize = 303;
constexpr size_t ShortTail = 100;  // the last record of the fixture is cut short
constexpr uint8_t Untouched = 0xAB;

// A file of four whole 303-byte records (record n filled with n + 1 and its number in the
// first byte pair) and a short fifth one. It lies in the parent directory, as the host keeps it.
class TypedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int n = 0; n < 4; ++n) {
      std::vector<uint8_t> record(AreaRecordSize, static_cast<uint8_t>(n + 1));
      record[0] = static_cast<uint8_t>(n);
      bytes_.insert(bytes_.end(), record.begin(), record.end());
    }
    bytes_.insert(bytes_.end(), ShortTail, 0x55);
    testkit::WriteHostFile(env_.Path("../FILEAREA.DAT"), bytes_);
    // Comes before any file operation because it also drops a result that an earlier test left
    // pending.
    StartRunTime();
    RunTime.FileMode = 2;
  }
  void TearDown() override {
    if (file_.IsOpen) {
      // Clears a pending result first, since CloseFile would otherwise do nothing and the handle
      // would stay open.
      IOResult();
      CloseFile(file_);
    }
    EXPECT_EQ(OpenDosHandleCount(), 0);
    EXPECT_EQ(testkit::ReadHostFile(env_.Path("../FILEAREA.DAT")), bytes_);
  }

  void OpenAreas() {
    AssignFile(file_, "..\\Filearea.dat");
    ResetFile(file_, AreaRecordSize);
    ASSERT_EQ(IOResult(), 0);
  }

  // A record buffer with guard bytes after it, all set to Untouched.
  struct Buffer {
    // The 16 bytes after the record show whether a read stored more than one record.
    std::array<uint8_t, AreaRecordSize + 16> Bytes;
    Buffer() { Bytes.fill(Untouched); }
    bool GuardIntact() const {
      for (size_t i = AreaRecordSize; i < Bytes.size(); ++i) {
        if (Bytes[i] != Untouched) return false;
      }
      return true;
    }
  };

  testkit::TestEnvironment env_;
  std::vector<uint8_t> bytes_;
  TypedFile file_;
};

TEST_F(TypedFileTest, ReadsTheRecordAtAnyPosition) {
  OpenAreas();
  // Goes backwards and forwards, so that a read which ignored the seek and went on from the last
  // position would give the wrong record.
  for (int n : {3, 0, 2}) {
    Buffer buffer;
    SeekFile(file_, n);
    ReadFile(file_, buffer.Bytes.data());
    ASSERT_EQ(IOResult(), 0) << n;
    EXPECT_TRUE(std::equal(buffer.Bytes.begin(), buffer.Bytes.begin() + AreaRecordSize,
                           bytes_.begin() + n * AreaRecordSize))
        << n;
    EXPECT_TRUE(buffer.GuardIntact());
  }
  CloseFile(file_);
  EXPECT_EQ(IOResult(), 0);
  EXPECT_FALSE(file_.IsOpen);
}

TEST_F(TypedFileTest, ShortOrMissingRecordGivesReadPastEndAndKeepsTheRest) {
  OpenAreas();
  Buffer buffer;
  // Record 4 starts at 4 * 303 = 1212, and only 100 bytes follow before the end of the file.
  SeekFile(file_, 4);
  ReadFile(file_, buffer.Bytes.data());
  EXPECT_EQ(IOResult(), 100);
  EXPECT_TRUE(std::equal(buffer.Bytes.begin(), buffer.Bytes.begin() + ShortTail,
                         bytes_.begin() + 4 * AreaRecordSize));
  for (size_t i = ShortTail; i < buffer.Bytes.size(); ++i)
    ASSERT_EQ(buffer.Bytes[i], Untouched) << i;

  Buffer beyond;
  // Record 9 would start at 2727, past the end. The seek itself succeeds; it is the read that
  // finds nothing and gives 100.
  SeekFile(file_, 9);
  ReadFile(file_, beyond.Bytes.data());
  EXPECT_EQ(IOResult(), 100);
  for (uint8_t b : beyond.Bytes) ASSERT_EQ(b, Untouched);
}

TEST_F(TypedFileTest, OpenFailuresGiveTheDosCode) {
  struct Case {
    const char* Name;
    uint16_t Code;
  };
  // DOS tells a missing file (2) from a missing directory (3), and the code must come through
  // unchanged.
  for (const Case& c : {Case{"NOSUCH.DAT", 2}, Case{"NODIR\\AREAS.DAT", 3}}) {
    TypedFile file;
    AssignFile(file, c.Name);
    ResetFile(file, AreaRecordSize);
    EXPECT_EQ(IOResult(), c.Code) << c.Name;
    EXPECT_FALSE(file.IsOpen);
  }
}

TEST_F(TypedFileTest, OperationsOnAFileThatIsNotOpenGive103) {
  void (*const operations[])(TypedFile&) = {
      [](TypedFile& f) { SeekFile(f, 0); },
      [](TypedFile& f) {
        uint8_t record[AreaRecordSize];
        ReadFile(f, record);
      },
      [](TypedFile& f) { CloseFile(f); },
  };
  AssignFile(file_, "..\\Filearea.dat");
  ResetDosCallCounts();
  for (auto operation : operations) {
    operation(file_);
    EXPECT_EQ(IOResult(), 103);
  }
  // The 103 comes from the file's own state, before any DOS call is made.
  EXPECT_EQ(GetDosCallCounts().Calls, 0u);
}

TEST_F(TypedFileTest, PendingResultBlocksEveryOperationUntilRead) {
  TypedFile missing;
  AssignFile(missing, "NOSUCH.DAT");
  ResetFile(missing, AreaRecordSize);  // leaves 2 pending

  ResetDosCallCounts();
  Buffer buffer;
  AssignFile(file_, "..\\Filearea.dat");
  ResetFile(file_, AreaRecordSize);
  SeekFile(file_, 1);
  ReadFile(file_, buffer.Bytes.data());
  CloseFile(file_);
  EXPECT_EQ(GetDosCallCounts().Calls, 0u);
  EXPECT_FALSE(file_.IsOpen);
  for (uint8_t b : buffer.Bytes) ASSERT_EQ(b, Untouched);
  // The first failure is the one kept: none of the five blocked operations replaced the 2. Reading
  // it clears it, so the next read gives 0.
  EXPECT_EQ(IOResult(), 2);
  EXPECT_EQ(IOResult(), 0);

  // Has to bind and open again, because the blocked calls above had no effect on file_.
  OpenAreas();
  SeekFile(file_, 1);
  ReadFile(file_, buffer.Bytes.data());
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(buffer.Bytes[0], 1);
}

// Each DOS call of the open-seek-read-close sequence failed in turn: the failure's code is the
// pending result, later steps do nothing, and no handle stays open once the file is closed.
TEST_F(TypedFileTest, EachFailedDosCallLeavesItsCodePending) {
  struct Case {
    uint8_t Function;
    DosFaultKind Kind;
    uint16_t Code;
    uint16_t Expected;
  };
  // A DOS error is passed on as it is. A critical error gets 150 added to its code, so 2 gives 152
  // and 0x0B gives 161. A short count is no DOS error at all; the read turns it into 100, as at
  // the end of a file.
  const Case cases[] = {
      {0x3D, DosFaultKind::DosError, 5, 5},        {0x3D, DosFaultKind::CriticalError, 2, 152},
      {0x42, DosFaultKind::DosError, 6, 6},        {0x3F, DosFaultKind::DosError, 5, 5},
      {0x3F, DosFaultKind::CriticalError, 2, 152}, {0x3F, DosFaultKind::CriticalError, 0x0B, 161},
      {0x3F, DosFaultKind::ShortCount, 10, 100},   {0x3E, DosFaultKind::DosError, 6, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.Function) << " " << std::dec << c.Code);
    TypedFile file;
    Buffer buffer;
    ArmDosFault(DosFault{1, c.Function, c.Kind, c.Code});
    AssignFile(file, "..\\Filearea.dat");
    ResetFile(file, AreaRecordSize);
    SeekFile(file, 2);
    ReadFile(file, buffer.Bytes.data());
    CloseFile(file);
    EXPECT_TRUE(DosFaultFired());
    EXPECT_EQ(IOResult(), c.Expected);
    EXPECT_TRUE(buffer.GuardIntact());
    if (c.Function == 0x3D || c.Function == 0x42) {
      for (uint8_t b : buffer.Bytes) ASSERT_EQ(b, Untouched);
    }
    // After a failed seek or read the pending result blocks the first CloseFile, and a close that
    // DOS refuses leaves the file open as well.
    EXPECT_EQ(file.IsOpen, c.Function != 0x3D);  // only a failed open leaves it closed
    CloseFile(file);
    // The result has been read by now, so this second close really closes the file; after a failed
    // open there is nothing to close and it gives 103.
    EXPECT_EQ(IOResult(), c.Function == 0x3D ? 103 : 0);
    EXPECT_EQ(OpenDosHandleCount(), 0);
  }
}

TEST_F(TypedFileTest, SeekOutsideTheFileRangeFailsWithoutCallingDos) {
  OpenAreas();
  struct Case {
    uint16_t RecordSize;
    int32_t Record;
    uint16_t Expected;
  };
  // The byte position must fit in 31 bits. INT32_MAX / 303 is 7087404, whose position 2147483412
  // still fits; one record more gives 2147483715, which does not.
  const Case cases[] = {
      {AreaRecordSize, -1, SeekOutOfRange},
      {AreaRecordSize, INT32_MIN, SeekOutOfRange},
      {AreaRecordSize, INT32_MAX / AreaRecordSize + 1, SeekOutOfRange},
      {AreaRecordSize, INT32_MAX / AreaRecordSize, 0},
      {1, INT32_MAX, 0},
  };
  for (const Case& c : cases) {
    // Changes the size on the open file, so that one handle serves all the rows.
    file_.RecordSize = c.RecordSize;
    ResetDosCallCounts();
    SeekFile(file_, c.Record);
    EXPECT_EQ(IOResult(), c.Expected) << c.Record;
    EXPECT_EQ(GetDosCallCounts().Calls, c.Expected == 0 ? 1u : 0u) << c.Record;
  }
}

TEST_F(TypedFileTest, ResetOfAnOpenFileClosesItFirstAndUsesFileMode) {
  OpenAreas();
  EXPECT_EQ(OpenDosHandleCount(), 1);
  StartDosTrace();
  RunTime.FileMode = 0;
  ResetFile(file_, AreaRecordSize);
  RunTime.FileMode = 2;
  const std::vector<DosTraceEntry> trace = TakeDosTrace();
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(OpenDosHandleCount(), 1);
  ASSERT_EQ(trace.size(), 2u);
  // 0x3E closes the old handle before 0x3D opens the new one, so the first handle is not lost. The
  // open's subfunction is the access mode, here the 0 from FileMode in place of the fixture's 2.
  EXPECT_EQ(trace[0].Function, 0x3E);
  EXPECT_EQ(trace[1].Function, 0x3D);
  EXPECT_EQ(trace[1].SubFunction, 0);

  // Binding another name to an open file does not lose its handle.
  AssignFile(file_, "..\\Filearea.dat");
  EXPECT_EQ(OpenDosHandleCount(), 0);
}

}  // namespace
