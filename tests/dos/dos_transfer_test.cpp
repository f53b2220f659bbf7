// Kept positions and transfers: one pread or pwrite per transfer at the kept position and no
// host seek, seek methods and their limits, zero-byte writes, duplicates and flushes.
#include <gtest/gtest.h>

#include "platform/dos/emulated_dos.h"
#include "testkit/test_environment.h"
#include "tests/dos/dos_calls.h"

using namespace offsweep;

namespace {

// Seeks, reads and writes through one open handle, then compares the kept position, the file's
// bytes and the counts of host calls. A seek changes only the kept position; a transfer starts
// there and advances it by the bytes moved. Method 1 with offset 0 reads the position back. SetUp
// clears the counters after its open, so the counts cover the test's own calls.
class DosTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteHostText(env.Path("FILE.DAT"), "0123456789");
    const DosAnswer opened = DosOpen("FILE.DAT", 2);
    ASSERT_FALSE(opened.Failed);
    handle = static_cast<uint16_t>(opened.Value);
    ResetDosCallCounts();
  }

  std::string Content() const { return HostText(env.Path("FILE.DAT")); }

  testkit::TestEnvironment env;
  uint16_t handle = 0;
};

TEST_F(DosTransferTest, EachTransferIsOneHostCallAtTheKeptPosition) {
  EXPECT_EQ(DosSeek(handle, 0, 3).Value, 3u);
  EXPECT_EQ(DosReadText(handle, 4), "3456");
  // The read ended at 7, so ab replaces the bytes at 7 and 8 and leaves one byte, the 9, before
  // the end.
  EXPECT_EQ(DosWriteText(handle, "ab").Value, 2u);
  EXPECT_EQ(DosReadText(handle, 100), "9") << "a read at the end returns what is there";
  EXPECT_EQ(DosReadText(handle, 100), "");
  EXPECT_EQ(DosSeek(handle, 1, 0).Value, 10u);
  EXPECT_EQ(Content(), "0123456ab9");

  const DosCallCounts counts = GetDosCallCounts();
  // The read at the end of the file returned nothing but still cost a host call.
  EXPECT_EQ(counts.HostReads, 3u);
  EXPECT_EQ(counts.HostWrites, 1u);
  EXPECT_EQ(counts.HostSeeks, 0u);
  EXPECT_EQ(counts.Calls, 6u);
}

TEST_F(DosTransferTest, SeekMethodsAndNegativeResults) {
  struct Case {
    // 0 counts from the start, 1 from the current position and 2 from the end; any other method
    // tried here is error 1.
    uint8_t method;
    // The result must lie between 0 and 0x7FFFFFFF. From position 4, -4 gives 0 and -5 is error
    // 25; from the end, 10 + INT32_MAX is 0x80000009 and fails too.
    int32_t offset;
    bool failed;
    uint32_t value;  // new position, or the error code
  };
  // Each case starts from position 4 in the 10-byte file.
  const Case cases[] = {
      {0, 0, false, 0},
      {0, 7, false, 7},
      {0, 100000, false, 100000},
      {0, -1, true, 25},
      {1, 3, false, 7},
      {1, -4, false, 0},
      {1, -5, true, 25},
      {2, 0, false, 10},
      {2, -10, false, 0},
      {2, -11, true, 25},
      {0, INT32_MAX, false, 0x7FFFFFFF},
      {2, INT32_MAX, true, 25},
      {3, 0, true, 1},
  };
  for (const Case& c : cases) {
    // Successful cases move the position, so each one starts by putting it back.
    ASSERT_EQ(DosSeek(handle, 0, 4).Value, 4u);
    const DosAnswer answer = DosSeek(handle, c.method, c.offset);
    EXPECT_EQ(answer.Failed, c.failed) << int{c.method} << " " << c.offset;
    EXPECT_EQ(answer.Value, c.value) << int{c.method} << " " << c.offset;
    if (c.failed) {
      EXPECT_EQ(DosSeek(handle, 1, 0).Value, 4u) << "a failed seek keeps the position";
    }
  }
  EXPECT_EQ(GetDosCallCounts().HostSeeks, 0u);
}

TEST_F(DosTransferTest, AZeroByteWriteSetsTheLengthToThePosition) {
  ASSERT_FALSE(DosSeek(handle, 0, 6).Failed);
  EXPECT_EQ(DosWrite(handle, "", 0).Value, 0u);
  EXPECT_EQ(Content(), "012345");
  EXPECT_EQ(DosSeek(handle, 1, 0).Value, 6u);

  ASSERT_FALSE(DosSeek(handle, 0, 8).Failed);
  // With a count of 0 the buffer may be null. Position 8 lies past the six bytes left, so the file
  // grows by two zero bytes.
  EXPECT_EQ(DosWrite(handle, nullptr, 0).Value, 0u);
  EXPECT_EQ(Content(), std::string("012345\0\0", 8));
  // Setting the length counts as a host write.
  EXPECT_EQ(GetDosCallCounts().HostWrites, 2u);
}

TEST_F(DosTransferTest, WritesBeyondTheEndExtendTheFile) {
  ASSERT_FALSE(DosSeek(handle, 0, 12).Failed);
  EXPECT_EQ(DosWriteText(handle, "XY").Value, 2u);
  // The explicit length keeps the zero bytes at 10 and 11, where a plain literal would end at the
  // first of them.
  EXPECT_EQ(Content(), std::string("0123456789\0\0XY", 14));
}

TEST_F(DosTransferTest, DuplicatesShareThePositionAndClosingOneFlushes) {
  const DosAnswer duplicate = DosDuplicate(handle);
  ASSERT_FALSE(duplicate.Failed);
  const auto copy = static_cast<uint16_t>(duplicate.Value);
  EXPECT_EQ(DosReadText(handle, 3), "012");
  EXPECT_EQ(DosReadText(copy, 3), "345");
  // Baseline for the flushes below: neither duplicating nor reading causes one.
  EXPECT_EQ(GetDosCallCounts().HostSyncs, 0u);

  EXPECT_FALSE(DosClose(copy).Failed);
  EXPECT_EQ(GetDosCallCounts().HostSyncs, 1u) << "the file stays open through the first handle";
  EXPECT_EQ(DosReadText(handle, 3), "678");

  EXPECT_FALSE(DosCommit(handle).Failed);
  EXPECT_EQ(GetDosCallCounts().HostSyncs, 2u);
  EXPECT_FALSE(DosClose(handle).Failed);
  EXPECT_EQ(GetDosCallCounts().HostSyncs, 2u) << "the last close has nothing to flush for";
  EXPECT_EQ(OpenDosHandleCount(), 0);
}

TEST_F(DosTransferTest, TwoOpensKeepTheirOwnPositions) {
  const DosAnswer second = DosOpen("file.dat", 0);
  ASSERT_FALSE(second.Failed);
  EXPECT_EQ(DosReadText(handle, 2), "01");
  // The first handle is already at 2, yet the second open still reads from 0.
  EXPECT_EQ(DosReadText(static_cast<uint16_t>(second.Value), 2), "01");
}

}  // namespace
