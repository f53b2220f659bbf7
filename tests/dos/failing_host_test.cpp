// The emulated DOS over a host that fails: every host call it makes on files (open, pread,
// pwrite, fsync, ftruncate, unlink, close) failed in turn with EIO, ENOSPC and EINTR, and the
// transfers cut short, each seen through the DOS function that made it.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>

#include "platform/dos/emulated_dos.h"
#include "testkit/host_faults.h"
#include "testkit/test_environment.h"
#include "tests/dos/dos_calls.h"

using namespace offsweep;

namespace {

using testkit::HostCall;
using testkit::HostFaultKind;

// A world with FILE.DAT ("0123456789") open read-write at position 2 under `Handle`.
struct OpenFileWorld {
  OpenFileWorld() {
    WriteHostText(env.Path("FILE.DAT"), "0123456789");
    Handle = static_cast<uint16_t>(DosOpen("FILE.DAT", 2).Value);
    DosSeek(Handle, 0, 2);
    ResetDosCallCounts();
  }
  ~OpenFileWorld() { testkit::DisarmHostFault(); }
  std::string Text() const { return HostText(env.Path("FILE.DAT")); }
  uint32_t Position() const { return DosSeek(Handle, 1, 0).Value; }

  testkit::TestEnvironment env;
  uint16_t Handle = 0;
};

struct HostCallCase {
  const char* Title;
  HostCall Call;                                  // the host call the DOS function makes
  std::function<DosAnswer(OpenFileWorld&)> Make;  // the DOS call
  std::optional<uint32_t> Value;                  // what it answers in AX, if anything
  uint16_t OnEio;                                 // its error code when the host says EIO
  uint16_t OnEnospc;                              // ... ENOSPC (0: the call succeeds)
};

const HostCallCase HostCallCases[] = {
    {"3Dh open", HostCall::Open, [](OpenFileWorld&) { return DosOpen("FILE.DAT", 0); }, 6, 161, 31},
    {"3Ch create", HostCall::Open, [](OpenFileWorld&) { return DosCreate("NEW.DAT"); }, 6, 160, 31},
    {"3Fh read", HostCall::Pread,
     [](OpenFileWorld& w) {
       char bytes[4];
       return DosRead(w.Handle, bytes, 4);
     },
     4, 161, 31},
    // A full disk is a short write of nothing, as on DOS.
    {"40h write", HostCall::Pwrite, [](OpenFileWorld& w) { return DosWriteText(w.Handle, "abcd"); },
     4, 160, 0},
    {"40h write of no bytes", HostCall::Ftruncate,
     [](OpenFileWorld& w) { return DosWrite(w.Handle, "", 0); }, std::nullopt, 160, 31},
    {"68h commit", HostCall::Fsync, [](OpenFileWorld& w) { return DosCommit(w.Handle); },
     std::nullopt, 160, 31},
    {"3Eh close of a duplicate", HostCall::Fsync,
     [](OpenFileWorld& w) { return DosClose(static_cast<uint16_t>(DosDuplicate(w.Handle).Value)); },
     std::nullopt, 160, 31},
    {"3Eh close", HostCall::Close, [](OpenFileWorld& w) { return DosClose(w.Handle); },
     std::nullopt, 160, 31},
    {"41h delete", HostCall::Unlink, [](OpenFileWorld&) { return DosDelete("FILE.DAT"); },
     std::nullopt, 160, 31},
};

// What the world looks like after a call: file bytes, the position (where the handle is
// still open), the files open, the host calls made.
struct WorldState {
  std::string Text;
  bool Exists = false;
  int OpenHandles = 0;
  uint32_t Position = 0;
};

WorldState StateOf(OpenFileWorld& w) {
  WorldState state;
  state.Exists = testkit::HostFileExists(w.env.Path("FILE.DAT"));
  if (state.Exists) state.Text = w.Text();
  state.OpenHandles = OpenDosHandleCount();
  const DosAnswer position = DosSeek(w.Handle, 1, 0);
  state.Position = position.Failed ? 0xFFFFFFFF : position.Value;
  return state;
}

bool operator==(const WorldState& a, const WorldState& b) {
  return a.Text == b.Text && a.Exists == b.Exists && a.OpenHandles == b.OpenHandles &&
         a.Position == b.Position;
}

// The handle limit has room: a failed open or create never leaves a handle, a failed close
// still frees its handle (the descriptor is gone whatever close answers), and a failed
// call changes no byte and no position.
TEST(HostFaultsTest, EachHostCallFailsOrIsMadeAgainThroughItsDosFunction) {
  for (const HostCallCase& c : HostCallCases) {
    SCOPED_TRACE(c.Title);
    WorldState untouched, undisturbed;
    {
      OpenFileWorld w;
      untouched = StateOf(w);
      const DosAnswer answer = c.Make(w);
      EXPECT_FALSE(answer.Failed);
      EXPECT_EQ(answer.Value, c.Value.value_or(answer.Value));
      undisturbed = StateOf(w);
    }
    for (int error : {EIO, ENOSPC, EINTR}) {
      SCOPED_TRACE(error);
      OpenFileWorld w;
      InstallCriticalChain(3);
      testkit::ArmHostFault({1, HostFaultKind::Errno, error});
      const DosAnswer answer = c.Make(w);
      ASSERT_TRUE(testkit::HostFaultFired());
      EXPECT_EQ(testkit::FiredHostCall(), c.Call);
      testkit::DisarmHostFault();
      const uint16_t expected = error == EIO ? c.OnEio : error == ENOSPC ? c.OnEnospc : 0;
      if (expected == 0) {
        // Made again after EINTR, or a write that the full disk cut to nothing.
        EXPECT_FALSE(answer.Failed) << answer.Value;
        const bool fullDisk = error == ENOSPC;
        EXPECT_EQ(answer.Value, fullDisk ? 0 : c.Value.value_or(answer.Value));
        EXPECT_TRUE(StateOf(w) == (fullDisk ? untouched : undisturbed));
        EXPECT_EQ(CriticalChainSeen().Calls, 0);
      } else {
        EXPECT_TRUE(answer.Failed);
        EXPECT_EQ(answer.Value, expected);
        EXPECT_EQ(CriticalChainSeen().Calls, error == EIO ? 1 : 0);
        WorldState expectedState = untouched;
        if (c.Call == HostCall::Close) {
          expectedState = undisturbed;
        } else if (c.Call == HostCall::Fsync &&
                   std::string(c.Title).find("duplicate") != std::string::npos) {
          expectedState = undisturbed;  // the duplicate is gone even when its flush failed
        }
        EXPECT_TRUE(StateOf(w) == expectedState);
      }
    }
  }
}

// A read or write fault that the interrupt 24h handler answers with retry is made again on
// the same file, and one it answers with ignore moves nothing.
TEST(HostFaultsTest, TheHandlersAnswerToAFailedTransferIsCarriedOut) {
  struct Case {
    HostCall Call;
    uint8_t Answer;
    uint32_t Count;    // AX
    std::string Text;  // the file afterwards
    uint32_t Position;
  };
  const Case cases[] = {
      {HostCall::Pread, 1, 4, "0123456789", 6},
      {HostCall::Pwrite, 1, 4, "01abcd6789", 6},
      {HostCall::Pread, 0, 0, "0123456789", 2},
      {HostCall::Pwrite, 0, 0, "0123456789", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testkit::HostCallName(c.Call) + " answered " + std::to_string(c.Answer));
    OpenFileWorld w;
    InstallCriticalChain(c.Answer);
    testkit::ArmHostFault({1, HostFaultKind::Errno, EIO});
    char bytes[5] = {};
    const DosAnswer answer =
        c.Call == HostCall::Pread ? DosRead(w.Handle, bytes, 4) : DosWriteText(w.Handle, "abcd");
    testkit::DisarmHostFault();
    EXPECT_FALSE(answer.Failed);
    EXPECT_EQ(answer.Value, c.Count);
    EXPECT_EQ(CriticalChainSeen().Calls, 1);
    EXPECT_EQ(CriticalChainSeen().DI, c.Call == HostCall::Pread ? 0x0B : 0x0A);
    if (c.Call == HostCall::Pread && c.Count > 0) {
      EXPECT_EQ(std::string(bytes), "2345");
    }
    EXPECT_EQ(w.Text(), c.Text);
    EXPECT_EQ(w.Position(), c.Position);
    const DosCallCounts counts = GetDosCallCounts();
    EXPECT_EQ(c.Call == HostCall::Pread ? counts.HostReads : counts.HostWrites,
              c.Answer == 1 ? 2u : 1u);
  }
}

TEST(HostFaultsTest, AHostTransferCutShortIsAShortCountAtTheRightPosition) {
  {
    OpenFileWorld w;
    testkit::ArmHostFault({1, HostFaultKind::ShortTransfer, 0});
    EXPECT_EQ(DosReadText(w.Handle, 6), "234");
    EXPECT_EQ(w.Position(), 5u);
    EXPECT_EQ(DosReadText(w.Handle, 2), "56") << "the next transfer is whole";
  }
  {
    OpenFileWorld w;
    testkit::ArmHostFault({1, HostFaultKind::ShortTransfer, 0});
    const DosAnswer written = DosWriteText(w.Handle, "abcdef");
    EXPECT_FALSE(written.Failed);
    EXPECT_EQ(written.Value, 3u);
    EXPECT_EQ(w.Position(), 5u);
    EXPECT_EQ(w.Text(), "01abc56789");
  }
}

}  // namespace
