// Fault injection and the call trace of the emulated DOS, and critical errors raised by an
// injected fault through the interrupt 24h chain.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <vector>

#include "platform/dos/emulated_dos.h"
#include "testkit/test_environment.h"
#include "tests/dos/dos_calls.h"

using namespace offsweep;

namespace {

namespace fs = std::filesystem;

// Arms one fault at a time, makes DOS calls, and checks the answer, the host files, the kept
// position and the handle count. A DosFault holds which matching call to hit, the function number
// (0 matches any), the kind, and a value read by kind: an error code, a byte count, or the DI code
// of a critical error. A critical error goes on to the interrupt 24h chain, whose installed answer
// decides the result. Tests start with FILE.DAT open for reading and writing at position 0.
class DosFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteHostText(env.Path("FILE.DAT"), "0123456789");
    WriteHostText(env.Path("OTHER.DAT"), "other");
    handle = Open("FILE.DAT");
    // Keeps the open above out of the counts that the tests compare.
    ResetDosCallCounts();
  }

  uint16_t Open(const std::string& name) {
    const DosAnswer opened = DosOpen(name, 2);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns one. After a failed open the returned number is the error
    // code.
    EXPECT_FALSE(opened.Failed);
    return static_cast<uint16_t>(opened.Value);
  }

  // A snapshot of names and bytes, so comparing two of them shows a file that was added, removed
  // or changed.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(env.Dir())) {
      files[entry.path().filename().string()] = HostText(entry.path().string());
    }
    return files;
  }

  testkit::TestEnvironment env;
  uint16_t handle = 0;
};

TEST_F(DosFaultsTest, ADosErrorFailsTheChosenCallOnceWithoutTouchingTheHost) {
  // Hits the second read (3Fh) with error 31; the seek between arming and reading is not counted.
  ArmDosFault(DosFault{2, 0x3F, DosFaultKind::DosError, 31});
  EXPECT_EQ(DosSeek(handle, 0, 2).Value, 2u) << "other functions do not count";
  EXPECT_EQ(DosReadText(handle, 2), "23");
  EXPECT_FALSE(DosFaultFired());
  EXPECT_EQ(DosReadText(handle, 2), "<error 31>");
  EXPECT_TRUE(DosFaultFired());
  // Two reads were asked for so far, but the failed one never reached the host.
  EXPECT_EQ(GetDosCallCounts().HostReads, 1u);
  EXPECT_EQ(DosReadText(handle, 2), "45") << "the failed read moved nothing";
  EXPECT_EQ(DosReadText(handle, 2), "67") << "the fault fires once";
}

TEST_F(DosFaultsTest, FunctionZeroCountsEveryCall) {
  // The seek is call 1, the read call 2 and the write call 3, which gets error 5.
  ArmDosFault(DosFault{3, 0, DosFaultKind::DosError, 5});
  EXPECT_FALSE(DosSeek(handle, 0, 0).Failed);
  EXPECT_EQ(DosReadText(handle, 1), "0");
  const DosAnswer write = DosWriteText(handle, "zz");
  EXPECT_TRUE(write.Failed);
  EXPECT_EQ(write.Value, 5u);
  EXPECT_EQ(HostText(env.Path("FILE.DAT")), "0123456789");
}

TEST_F(DosFaultsTest, AnInjectedErrorLeavesFilesAndHandlesAsTheyWere) {
  const auto before = Files();
  const int openBefore = OpenDosHandleCount();
  struct Case {
    const char* what;
    DosAnswer (*call)(uint16_t handle);
  };
  // Effects that would show if a call got through: creating over other.dat empties it, the
  // zero-byte write cuts FILE.DAT to nothing at position 0, and open, close and duplicate change
  // the handle count.
  const Case cases[] = {
      {"create over a file", [](uint16_t) { return DosCreate("other.dat"); }},
      {"create a new file", [](uint16_t) { return DosCreate("NEW.DAT"); }},
      {"open", [](uint16_t) { return DosOpen("OTHER.DAT", 2); }},
      {"delete", [](uint16_t) { return DosDelete("OTHER.DAT"); }},
      {"close", [](uint16_t h) { return DosClose(h); }},
      {"duplicate", [](uint16_t h) { return DosDuplicate(h); }},
      {"write", [](uint16_t h) { return DosWriteText(h, "abc"); }},
      {"truncate", [](uint16_t h) { return DosWrite(h, "", 0); }},
      {"commit", [](uint16_t h) { return DosCommit(h); }},
  };
  for (const Case& c : cases) {
    // A fault fires once, so each case arms its own. Function 0 with count 1 hits whichever call
    // the case makes first.
    ArmDosFault(DosFault{1, 0, DosFaultKind::DosError, 0x53});
    const DosAnswer answer = c.call(handle);
    EXPECT_TRUE(answer.Failed) << c.what;
    EXPECT_EQ(answer.Value, 0x53u) << c.what;
    EXPECT_EQ(Files(), before) << c.what;
    EXPECT_EQ(OpenDosHandleCount(), openBefore) << c.what;
  }
  const DosCallCounts counts = GetDosCallCounts();
  // Every call in the table was answered before any host read, write or sync.
  EXPECT_EQ(counts.HostReads + counts.HostWrites + counts.HostSyncs, 0u);
  EXPECT_EQ(DosReadText(handle, 3), "012") << "the handle still works from its position";
}

TEST_F(DosFaultsTest, AShortCountReallyMovesOnlyThatManyBytes) {
  // Three of the six bytes are written, so the file begins with abc and the position is 3.
  ArmDosFault(DosFault{1, 0x40, DosFaultKind::ShortCount, 3});
  EXPECT_EQ(DosWriteText(handle, "abcdef").Value, 3u);
  EXPECT_EQ(HostText(env.Path("FILE.DAT")), "abc3456789");
  EXPECT_EQ(DosSeek(handle, 1, 0).Value, 3u);

  // Reading goes on from position 3: two of the five bytes asked for arrive, and the next read
  // starts at 5.
  ArmDosFault(DosFault{1, 0x3F, DosFaultKind::ShortCount, 2});
  EXPECT_EQ(DosReadText(handle, 5), "34");
  EXPECT_EQ(DosReadText(handle, 2), "56");

  // A short count of 0 must not turn into DOS's zero-byte write, which would cut the file at the
  // current position, 7.
  ArmDosFault(DosFault{1, 0x40, DosFaultKind::ShortCount, 0});
  EXPECT_EQ(DosWriteText(handle, "xy").Value, 0u);
  EXPECT_EQ(HostText(env.Path("FILE.DAT")), "abc3456789");

  ArmDosFault(DosFault{1, 0x3D, DosFaultKind::ShortCount, 3});
  EXPECT_EQ(DosOpen("OTHER.DAT", 0).Value, 5u) << "a short count of a call that moves no bytes";
}

TEST_F(DosFaultsTest, ACriticalErrorGoesThroughTheChainAndTheRunTimeFailsIt) {
  InstallCriticalChain(3);
  ArmDosFault(DosFault{1, 0x3F, DosFaultKind::CriticalError, 2});
  EXPECT_EQ(DosReadText(handle, 4), "<error 152>");
  EXPECT_EQ(CriticalChainSeen().DI, 2);
  EXPECT_EQ(CriticalChainSeen().AX, 0x0002) << "AH 0 for a read, AL drive C:";

  // The last value becomes DI, and the DOS error follows from it: 2 gave 152 above, 0Ah gives 160
  // here.
  ArmDosFault(DosFault{1, 0x40, DosFaultKind::CriticalError, 0x0A});
  const DosAnswer write = DosWriteText(handle, "abcd");
  EXPECT_EQ(write.Value, 160u);
  EXPECT_EQ(CriticalChainSeen().AX, 0x0102) << "AH 1 for a write";
  EXPECT_EQ(HostText(env.Path("FILE.DAT")), "0123456789");
  // Neither the failed read nor the failed write moved the position.
  EXPECT_EQ(DosSeek(handle, 1, 0).Value, 0u);

  ArmDosFault(DosFault{1, 0x3D, DosFaultKind::CriticalError, 2});
  EXPECT_EQ(DosOpen("OTHER.DAT", 0).Value, 152u);
  // Only the fixture's handle is open; the failed open left none behind.
  EXPECT_EQ(OpenDosHandleCount(), 1);
}

TEST_F(DosFaultsTest, TheHandlersAnswerDecidesWhatTheCallReturns) {
  struct Case {
    uint8_t reply;
    uint8_t function;
    bool failed;
    uint32_t value;
    const char* content;
  };
  const Case cases[] = {
      {1, 0x40, false, 4, "abcd456789"},  // retry: the write is made
      {0, 0x40, false, 0, "0123456789"},  // ignore: success, nothing written
      {3, 0x40, true, 152, "0123456789"},
      {2, 0x40, true, 152, "0123456789"},  // abort is not offered: it fails
      {0, 0x68, true, 152, "0123456789"},  // only a transfer can be ignored
      {1, 0x68, false, 0, "0123456789"},
  };
  for (const Case& c : cases) {
    InstallCriticalChain(c.reply);
    // The retry row leaves the position at 4, and the next write has to start at 0 again to give
    // the expected bytes.
    ASSERT_FALSE(DosSeek(handle, 0, 0).Failed);
    ArmDosFault(DosFault{1, c.function, DosFaultKind::CriticalError, 2});
    const DosAnswer answer = c.function == 0x40 ? DosWriteText(handle, "abcd") : DosCommit(handle);
    EXPECT_EQ(answer.Failed, c.failed) << int{c.reply} << " " << int{c.function};
    // A commit that succeeds has no count to compare, so the value in the last row is not checked.
    if (c.failed || c.function == 0x40) {
      EXPECT_EQ(answer.Value, c.value) << int{c.reply};
    }
    EXPECT_EQ(HostText(env.Path("FILE.DAT")), c.content) << int{c.reply};
    // Undoes the retry row, which leaves abcd456789 in the file.
    WriteHostText(env.Path("FILE.DAT"), "0123456789");
  }
}

TEST_F(DosFaultsTest, WithoutAHandlerACriticalErrorFails) {
  // No chain is installed here, and the result is the same as when a handler answers fail.
  ArmDosFault(DosFault{1, 0x3F, DosFaultKind::CriticalError, 2});
  EXPECT_EQ(DosReadText(handle, 1), "<error 152>");
}

TEST_F(DosFaultsTest, TheTraceRecordsEveryCall) {
  StartDosTrace();
  ASSERT_FALSE(DosSeek(handle, 0, 4).Failed);
  DosReadText(handle, 3);
  DosWriteText(handle, "ab");
  DosAttributes("OTHER.DAT");
  // Handle 77 was never opened; the call is there to show that failed calls are traced too.
  DosClose(77);
  const std::vector<DosTraceEntry> trace = TakeDosTrace();
  DosReadText(handle, 1);
  EXPECT_TRUE(TakeDosTrace().empty()) << "taking the trace stops it";

  // ASSERT stops the test here, before the indexing below could run past a shorter trace.
  ASSERT_EQ(trace.size(), 5u);
  EXPECT_EQ(trace[0].Function, 0x42);
  // Position is the one before the call: 0 for the seek to 4, 4 for the read of three bytes, 7 for
  // the write.
  EXPECT_EQ(trace[0].Position, 0);
  EXPECT_EQ(trace[0].Handle, handle);
  // The seek was given only a handle, yet its entry carries the name of the open file.
  EXPECT_EQ(trace[0].Name, "FILE.DAT");
  EXPECT_EQ(trace[1].Function, 0x3F);
  EXPECT_EQ(trace[1].Position, 4);
  EXPECT_EQ(trace[1].Count, 3u);
  EXPECT_EQ(trace[2].Function, 0x40);
  EXPECT_EQ(trace[2].Position, 7);
  EXPECT_EQ(trace[2].Count, 2u);
  EXPECT_EQ(trace[3].Function, 0x43);
  EXPECT_EQ(trace[3].Name, "OTHER.DAT");
  EXPECT_FALSE(trace[3].Failed);
  EXPECT_EQ(trace[4].Handle, 77);
  EXPECT_TRUE(trace[4].Failed);
}

}  // namespace
