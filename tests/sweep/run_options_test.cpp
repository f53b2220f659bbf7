// The run's options in-process, where the run can be brought to each of its ends: the exit
// codes of --exit-status (and 0 without it), the summary held for standard error only when
// asked for, and the reason for a failed open noted for standard error.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/screen/screen.h"
#include "sweep/program_run.h"
#include "sweep/stderr_notes.h"
#include "sweep_fixture.h"
#include "testkit/forked_runs.h"
#include "testkit/store_writer.h"
#include "testkit/test_environment.h"

using namespace offsweep;

namespace {

using sweep_test::MakeEntry;
using sweep_test::RunSweepInProcess;
using sweep_test::WriteStoreWithoutKeyTwo;

RunOptions WithExitStatus() {
  RunOptions options;
  options.ExitStatus = true;
  return options;
}

void WriteTwoEntries(const testkit::TestEnvironment& env) {
  testkit::WriteFileListStore(env.Dir(),
                              {MakeEntry(1, "A.ZIP", 1, 0x40), MakeEntry(2, "B.ZIP", 1, 0x40)});
}

TEST(RunOptionsTest, ExitCodesOfEndsThatTheBinaryCannotBeBroughtTo) {
  struct EndCase {
    std::string Title;
    void (*Make)(const testkit::TestEnvironment&);
    uint32_t Heap;
    int Code;
  };
  const EndCase cases[] = {
      {"walked to the end", WriteTwoEntries, 600000, 0},
      {"the engine not started (no room for the page buffer)", WriteTwoEntries, 25000, 3},
      {"the rewind of key 2 refused", WriteStoreWithoutKeyTwo, 600000, 1},
  };
  for (const EndCase& c : cases) {
    for (bool exitStatus : {false, true}) {
      SCOPED_TRACE(c.Title + (exitStatus ? " with --exit-status" : ""));
      testkit::TestEnvironment env;
      c.Make(env);
      EXPECT_EQ(RunSweepInProcess(c.Heap, exitStatus ? WithExitStatus() : RunOptions{}),
                exitStatus ? c.Code : 0);
      // A run that did not walk to the end says so in one line on standard error.
      const std::vector<std::string> notes = TakeStderrNotes();
      ASSERT_EQ(notes.size(), c.Code == 0 ? 0u : 1u);
      if (!notes.empty()) {
        EXPECT_EQ(notes[0].rfind("offsweep: " + env.Dir() + ": ", 0), 0u) << notes[0];
      }
    }
  }
}

TEST(RunOptionsTest, AnInterruptedSweepEndsWithFour) {
  if (const std::string why = testkit::StopSignalUnavailableReason(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  testkit::TestEnvironment env;
  WriteTwoEntries(env);
  // In a child process: the stop flag, once raised, stays raised for the process.
  EXPECT_EXIT(
      {
        ChooseScreenRenderer();
        SetScreenRenderer(SilentRenderer());
        std::raise(SIGTERM);
        RunOptions options = WithExitStatus();
        options.Summary = true;
        const int code = RunSweepInProcess(600000, options);
        const std::vector<std::string> notes = TakeStderrNotes();
        std::exit(code == 4 && notes.size() > 2 &&
                          notes[notes.size() - 3] ==
                              "Walk ended:           interrupted by signal 15 (SIGTERM)"
                      ? 0
                      : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(RunOptionsTest, TheSummaryIsNotedOnlyWhenAskedFor) {
  for (bool summary : {false, true}) {
    testkit::TestEnvironment env;
    WriteTwoEntries(env);
    RunOptions options;
    options.Summary = summary;
    EXPECT_EQ(RunSweepInProcess(600000, options), 0);
    const std::vector<std::string> notes = TakeStderrNotes();
    if (!summary) {
      EXPECT_TRUE(notes.empty());
      continue;
    }
    ASSERT_EQ(notes.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(notes.begin(), notes.begin() + 6),
              (std::vector<std::string>{"Entries walked:       2", "Newly marked:         2",
                                        "Already marked:       0", "Repeats passed over:  0",
                                        "Areas seen:           1",
                                        "Walk ended:           end of key 2"}));
    EXPECT_EQ(notes[6].rfind("Started:              ", 0), 0u) << notes[6];
    EXPECT_EQ(notes[7].rfind("Duration:             ", 0), 0u) << notes[7];
  }
}

}  // namespace
