// How host failures become DOS answers: errno to DOS error codes, device-level failures through
// the interrupt 24h chain, and a full disk as a short write.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/dos/emulated_dos.h"
#include "platform/dos/emulated_dos_errors.h"
#include "testkit/file_size_limit.h"
#include "testkit/test_environment.h"
#include "tests/dos/dos_calls.h"

using namespace offsweep;

namespace {

// Feeds RunHostCall a callable that fails a set number of times with a chosen errno, then checks
// the DOS error, the number of attempts and what the interrupt 24h chain was shown.
// InstallCriticalChain sets the answer the chain gives (3 fail, 1 retry, 0 ignore), so it has to
// come before the host call. The disk-full test makes real DOS calls on a file instead.
class DosErrorsTest : public ::testing::Test {
 protected:
  testkit::TestEnvironment env;
};

// A host call that fails with `error` on its first `failures` attempts.
struct FlakyCall {
  int error = 0;
  int failures = 0;
  int attempts = 0;
  // Attempts 1 to `failures` fail and later ones return 42, so `failures` = 2 succeeds on the
  // third attempt.
  long operator()() {
    ++attempts;
    if (attempts <= failures) {
      errno = error;
      return -1;
    }
    return 42;
  }
};

TEST_F(DosErrorsTest, HostErrorsMapToDosCodes) {
  InstallCriticalChain(3);
  struct Case {
    int error;
    HostAccess access;
    uint16_t expected;
    uint16_t critical;  // DI seen by the chain, 0 when none is raised
  };
  std::vector<Case> cases = {
      {ENOENT, HostAccess::Read, 2, 0},     {ENOTDIR, HostAccess::Read, 3, 0},
      {EMFILE, HostAccess::Read, 4, 0},     {ENFILE, HostAccess::Read, 4, 0},
      {EACCES, HostAccess::Write, 5, 0},    {EPERM, HostAccess::Write, 5, 0},
      {EROFS, HostAccess::Write, 5, 0},     {EISDIR, HostAccess::Write, 5, 0},
      {EBADF, HostAccess::Read, 6, 0},      {EINVAL, HostAccess::Read, 31, 0},
      {EOVERFLOW, HostAccess::Read, 31, 0}, {ENXIO, HostAccess::Read, 152, 2},
      {ENODEV, HostAccess::Write, 152, 2},  {ENOTCONN, HostAccess::Write, 152, 2},
      {EIO, HostAccess::Read, 161, 0x0B},   {EIO, HostAccess::Write, 160, 0x0A},
  };
  // The media and network failures of the hosts that report them.
#ifdef ENOMEDIUM
  cases.push_back({ENOMEDIUM, HostAccess::Read, 152, 2});
#endif
#ifdef ESTALE
  cases.push_back({ESTALE, HostAccess::Read, 152, 2});
#endif
  for (const Case& c : cases) {
    // Clears what the chain recorded, so that Calls, DI and AX below belong to this case alone.
    ForgetCriticalErrorsSeen();
    FlakyCall call{c.error, 1000};
    const HostCallResult result = RunHostCall(std::ref(call), HostCallRules{c.access, true, true});
    EXPECT_FALSE(result.Ok) << c.error;
    EXPECT_EQ(result.Error, c.expected) << c.error;
    EXPECT_EQ(CriticalChainSeen().Calls > 0, c.critical != 0) << c.error;
    if (c.critical != 0) {
      EXPECT_EQ(CriticalChainSeen().DI, c.critical) << c.error;
      // Drives count from A: as 0, which makes C: the 2 in the low byte.
      EXPECT_EQ(CriticalChainSeen().AX, (static_cast<int>(c.access) << 8) | 0x02)
          << "AH access, AL drive C:";
    }
  }
}

TEST_F(DosErrorsTest, RetryAnswersRepeatTheHostCallAtMostThreeTimes) {
  InstallCriticalChain(1);
  FlakyCall recovering{ENXIO, 2};
  // std::ref passes the object itself; a copy would leave `recovering.attempts` at 0.
  const HostCallResult recovered = RunHostCall(std::ref(recovering), HostCallRules{});
  EXPECT_TRUE(recovered.Ok);
  EXPECT_EQ(recovered.Value, 42);
  EXPECT_EQ(recovering.attempts, 3);

  FlakyCall dead{ENXIO, 1000};
  const HostCallResult failed = RunHostCall(std::ref(dead), HostCallRules{});
  EXPECT_FALSE(failed.Ok);
  EXPECT_EQ(failed.Error, 152);
  // One first attempt and three retries; after that the call fails although the chain still
  // answers retry.
  EXPECT_EQ(dead.attempts, 4);

  FlakyCall once{EIO, 1000};
  // The second rule allows a repeat and the third allows ignore. With both off, the chain's retry
  // answer becomes a plain failure.
  const HostCallResult noRetry =
      RunHostCall(std::ref(once), HostCallRules{HostAccess::Write, false, false});
  EXPECT_EQ(noRetry.Error, 160);
  EXPECT_EQ(once.attempts, 1) << "a call that must not be repeated is made once";
}

TEST_F(DosErrorsTest, IgnoreSucceedsOnlyWhereTheCallAllowsIt) {
  InstallCriticalChain(0);
  FlakyCall transfer{EIO, 1000};
  const HostCallResult ignored =
      RunHostCall(std::ref(transfer), HostCallRules{HostAccess::Read, true, true});
  EXPECT_TRUE(ignored.Ok);
  EXPECT_TRUE(ignored.Ignored);
  // An ignored transfer reports zero bytes, not the host's -1.
  EXPECT_EQ(ignored.Value, 0);

  // The same fault and answer, but with ignore not allowed the call ends as a read failure.
  FlakyCall open{EIO, 1000};
  const HostCallResult failed =
      RunHostCall(std::ref(open), HostCallRules{HostAccess::Read, true, false});
  EXPECT_FALSE(failed.Ok);
  EXPECT_EQ(failed.Error, 161);
}

TEST_F(DosErrorsTest, WithoutAnyHandlerADeviceFailureFails) {
  FlakyCall call{ENOTCONN, 1000};
  const HostCallResult result = RunHostCall(std::ref(call), HostCallRules{});
  EXPECT_EQ(result.Error, 152);
  EXPECT_EQ(call.attempts, 1);
}

TEST_F(DosErrorsTest, InterruptedHostCallsAreMadeAgain) {
  // No chain is installed, so these two repeats come from EINTR itself and not from a retry
  // answer.
  FlakyCall call{EINTR, 2};
  EXPECT_TRUE(RunHostCall(std::ref(call), HostCallRules{}).Ok);
  EXPECT_EQ(call.attempts, 3);
}

// A file-size limit makes the host answer EFBIG, as a full disk answers ENOSPC.
TEST_F(DosErrorsTest, AFullDiskIsAShortWriteNotAnError) {
  if (const std::string why = testkit::FileSizeLimitUnavailableReason(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const DosAnswer created = DosCreate("BIG.DAT");
  ASSERT_FALSE(created.Failed);
  const auto handle = static_cast<uint16_t>(created.Value);
  const std::string block(150, 'x');
  DosAnswer first;
  DosAnswer second;
  {
    // The limit lasts for the two writes alone; their answers are checked after the block.
    testkit::FileSizeLimit limit(100);
    first = DosWriteText(handle, block);
    // The file already holds 100 bytes, so nothing more fits and the count is 0.
    second = DosWriteText(handle, block);
  }
  EXPECT_FALSE(first.Failed);
  EXPECT_EQ(first.Value, 100u);
  EXPECT_FALSE(second.Failed);
  EXPECT_EQ(second.Value, 0u);
  // Method 1 with offset 0 reports the position, which moved by the 100 bytes taken and not the
  // 150 asked for.
  EXPECT_EQ(DosSeek(handle, 1, 0).Value, 100u);
  EXPECT_EQ(HostText(env.Path("BIG.DAT")), std::string(100, 'x'));
}

}  // namespace
