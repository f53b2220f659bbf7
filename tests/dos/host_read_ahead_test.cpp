// The host-only help for reading ahead: it reaches the host file behind a handle without a DOS
// call, leaves the emulated DOS (positions, trace, DOS call count, errno) as it was, and does
// nothing at all for a handle that is not an open host file.
#include "platform/dos/host_read_ahead.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/dos/emulated_dos.h"
#include "testkit/forked_runs.h"
#include "testkit/host_faults.h"
#include "testkit/test_environment.h"
#include "tests/dos/dos_calls.h"

using namespace offsweep;

namespace {

class HostReadAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteHostText(env.Path("FILE.DAT"), "0123456789");
    const DosAnswer opened = DosOpen("FILE.DAT", 2);
    ASSERT_FALSE(opened.Failed);
    handle = static_cast<uint16_t>(opened.Value);
    ASSERT_EQ(DosSeek(handle, 0, 2).Value, 2u);
    ResetDosCallCounts();
  }

  testkit::TestEnvironment env;
  uint16_t handle = 0;
};

TEST_F(HostReadAheadTest, ReachesTheFileWithoutADosCallAndLeavesTheKeptPosition) {
  StartDosTrace();
  StartHintTrace();
  errno = 1234;
  uint8_t bytes[4] = {};
  EXPECT_EQ(PeekHostFile(handle, 6, bytes, sizeof bytes), 4);
  EXPECT_EQ(std::string(bytes, bytes + 4), "6789");
  EXPECT_EQ(PeekHostFile(handle, 8, bytes, sizeof bytes), 2);  // as far as the file goes
  HintHostRead(handle, 0, 10);
  SetHostCacheAnswer(HostCacheAnswer::NeverCached);
  EXPECT_FALSE(IsInHostCache(handle, 0));
  SetHostCacheAnswer(HostCacheAnswer::AlwaysCached);
  EXPECT_TRUE(IsInHostCache(handle, 0));
  SetHostCacheAnswer(HostCacheAnswer::Ask);
  IsInHostCache(handle, 3);
  EXPECT_EQ(errno, 1234);

  EXPECT_TRUE(TakeDosTrace().empty());
  const std::vector<HostHint> hints = TakeHintTrace();
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_EQ(hints[0].Handle, handle);
  EXPECT_EQ(hints[0].Position, 0);
  EXPECT_EQ(hints[0].Length, 10);
  const DosCallCounts counts = GetDosCallCounts();
  EXPECT_EQ(counts.Calls, 0u);
  EXPECT_EQ(counts.HostReads, 0u);
  EXPECT_EQ(counts.HostPeeks, 2u);
  EXPECT_EQ(counts.HostHints, 1u);
  EXPECT_EQ(counts.HostProbes, 1u);  // the forced answers ask nothing of the host
  // The kept position is still 2.
  EXPECT_EQ(DosReadText(handle, 3), "234");
  EXPECT_EQ(HostText(env.Path("FILE.DAT")), "0123456789");
}

// A whole file is read in position order, a megabyte at a time, never past its end, without a
// DOS call, through the host-call table; the kept position, errno and the file's bytes stay as
// they were, and a refused read ends it with false.
TEST_F(HostReadAheadTest, BringsAWholeFileInPieceByPiece) {
  constexpr int64_t Piece = int64_t{1} << 20;
  struct Case {
    const char* Title;
    int64_t FileLength, Asked;
    HostFileReading Way;
    uint64_t FailAtRead;  // 0: none fails
    bool Done;
    uint64_t Reads;
    int Error = EIO;  // the failing read's
  };
  const Case cases[] = {
      {"one piece", 10, 10, HostFileReading::OnCaller, 0, true, 1},
      {"more asked than the file holds", 10, 5 * Piece, HostFileReading::OnCaller, 0, true, 2},
      {"three pieces, the last one short", 2 * Piece + 7, 2 * Piece + 7, HostFileReading::OnCaller,
       0, true, 3},
      {"the second read refused", 2 * Piece + 7, 2 * Piece + 7, HostFileReading::OnCaller, 2, false,
       2},
      {"on a helper thread", 2 * Piece + 7, 2 * Piece + 7, HostFileReading::OnHelperThread, 0, true,
       3},
  };
  const std::string noThreads = testkit::ThreadUnavailableReason();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Title);
    if (c.Way == HostFileReading::OnHelperThread && !noThreads.empty()) continue;
    std::string text;
    while (static_cast<int64_t>(text.size()) < c.FileLength) text += "0123456789";
    text.resize(static_cast<size_t>(c.FileLength));
    WriteHostText(env.Path("BIG.DAT"), text);
    const DosAnswer opened = DosOpen("BIG.DAT", 2);
    ASSERT_FALSE(opened.Failed);
    const auto big = static_cast<uint16_t>(opened.Value);
    ASSERT_EQ(DosSeek(big, 0, 2).Value, 2u);
    EXPECT_EQ(HostFileLength(big), c.FileLength);
    SetHostFileReading(c.Way);
    if (c.FailAtRead > 0) {
      testkit::ArmHostFault(
          {c.FailAtRead, testkit::HostFaultKind::Errno, c.Error, testkit::HintMatching::Counted});
    }
    ResetDosCallCounts();
    StartDosTrace();
    errno = 1234;
    EXPECT_EQ(BringHostFileIn(big, c.Asked), c.Done);
    EXPECT_EQ(errno, 1234);
    EXPECT_TRUE(TakeDosTrace().empty());
    if (c.FailAtRead > 0) {
      EXPECT_TRUE(testkit::HostFaultFired()) << "the read missed the fault";
    }
    testkit::DisarmHostFault();
    SetHostFileReading(HostFileReading::OnCaller);
    const DosCallCounts counts = GetDosCallCounts();
    EXPECT_EQ(counts.Calls, 0u);
    EXPECT_EQ(counts.HostReads, 0u);
    EXPECT_EQ(counts.HostFileReads, c.Reads);
    EXPECT_EQ(DosReadText(big, 3), "234");
    ASSERT_FALSE(DosClose(big).Failed);
    EXPECT_EQ(HostText(env.Path("BIG.DAT")), text);
  }
  if (!noThreads.empty()) GTEST_SKIP() << "the helper-thread case: " << noThreads;
}

TEST_F(HostReadAheadTest, DoesNothingForAHandleThatIsNotAnOpenFileOrABadPlace) {
  const uint16_t closed = handle;
  ASSERT_FALSE(DosClose(closed).Failed);
  ResetDosCallCounts();
  uint8_t bytes[4] = {};
  for (uint16_t h : {closed, uint16_t{1}, uint16_t{0xFFFF}}) {
    EXPECT_EQ(PeekHostFile(h, 0, bytes, sizeof bytes), -1) << h;
    HintHostRead(h, 0, 10);
    EXPECT_FALSE(IsInHostCache(h, 0)) << h;
    EXPECT_EQ(HostFileLength(h), -1) << h;
    EXPECT_FALSE(BringHostFileIn(h, 10)) << h;
  }
  const DosAnswer reopened = DosOpen("FILE.DAT", 0);
  ASSERT_FALSE(reopened.Failed);
  const auto file = static_cast<uint16_t>(reopened.Value);
  ResetDosCallCounts();
  EXPECT_EQ(PeekHostFile(file, -1, bytes, sizeof bytes), -1);
  EXPECT_EQ(PeekHostFile(file, 0, nullptr, 4), -1);
  HintHostRead(file, -5, 10);
  HintHostRead(file, 0, 0);
  EXPECT_FALSE(IsInHostCache(file, -1));
  EXPECT_FALSE(BringHostFileIn(file, 0));
  EXPECT_FALSE(BringHostFileIn(file, -10));
  const DosCallCounts counts = GetDosCallCounts();
  EXPECT_EQ(counts.HostPeeks + counts.HostHints + counts.HostProbes + counts.HostFileReads, 0u);
}

}  // namespace
