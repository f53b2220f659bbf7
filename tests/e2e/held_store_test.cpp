// A store that another program holds, each holder a program built for the same target as the
// one under test (so that a Windows program meets a Windows program's lock): a run in
// progress, or offsweep-hold holding the lock as a sweep or a dry run does, or holding a file
// open shared with nobody. A held store is refused or shared as its holder allows, and
// nothing of it changes meanwhile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_output.h"
#include "host_dir.h"
#include "run_fixtures.h"
#include "testkit/filelist.h"

namespace {

using e2e::WriteGeneratedStore;

const std::string InUse =
    "ALLFILES.DAT is in use by another run of offsweep; nothing was changed.\n";
const std::string ToolRefusal =
    "ALLFILES.DAT is in use by a running sweep (offsweep); try again when it has ended, or wait "
    "for it with --wait\n";

struct HeldCase {
  std::string Title;
  std::string Held;  // how offsweep-hold holds ALLFILES.DAT
  std::vector<std::string> Args;
  bool Refused;
};

TEST_F(LockTest, ALockHeldByAnotherProgramRefusesOrSharesAsASweepsOrADryRunsWould) {
  const HeldCase cases[] = {
      {"a sweep while a sweep runs", "exclusive", {}, true},
      {"a dry run while a sweep runs", "exclusive", {"-n"}, true},
      {"a sweep while a dry run runs", "shared", {}, true},
      {"a dry run while a dry run runs", "shared", {"-n"}, false},
  };
  for (const HeldCase& c : cases) {
    SCOPED_TRACE(c.Title);
    e2e::HostDir host;
    WriteGeneratedStore(host);
    const e2e::HostPicture before = host.Picture();
    e2e::FileHolder holder = e2e::HoldFileIn(host.Store(), "ALLFILES.DAT", c.Held);
    ASSERT_TRUE(holder.Held) << "offsweep-hold ended with " << holder.ExitCode;
    std::vector<std::string> args = c.Args;
    args.push_back("--exit-status");
    const e2e::ProgramRun run = e2e::RunProgramIn(host.Store(), args);
    const e2e::ProgramRun dump = e2e::RunStoreToolIn(host.Store(), {"dump"});
    EXPECT_EQ(e2e::ReleaseFile(holder), 0);
    if (c.Refused) {
      EXPECT_EQ(run.ExitCode, 3);
      EXPECT_EQ(run.Stdout, InUse);
    } else {
      EXPECT_EQ(run.ExitCode, 0);
      EXPECT_NE(run.Stdout.find("Dry run: nothing was changed."), std::string::npos);
    }
    // The store tool reads beside a dry run and is refused while a sweep runs.
    if (c.Held == "shared") {
      EXPECT_EQ(dump.ExitCode, 0);
      EXPECT_EQ(dump.Stderr, "");
    } else {
      EXPECT_EQ(dump.ExitCode, 3);
      EXPECT_EQ(dump.Stdout, "");
      EXPECT_EQ(dump.Stderr, "offsweep-store dump: " + ToolRefusal);
    }
    EXPECT_EQ(host.ChangesSince(before, false), "");
    // Once the holder has let it go, the sweep runs.
    EXPECT_EQ(e2e::RunProgramIn(host.Store()).Stdout, e2e::Disclaimer);
  }
}

// A dry run held by its full output pipe is a run in progress of the program under test
// itself, holding the store shared.
TEST_F(LockTest, ADryRunInProgressSharesTheStoreWithDryRunsAndTheStoreToolAndRefusesASweep) {
  testkit::FileListOptions options;
  options.Seed = 7;
  options.EntryCount = 4000;
  options.AreaCount = 6;
  options.OfflinePercent = 100;  // every entry is listed: far more than a pipe holds
  options.RepeatNamePercent = 0;
  e2e::HostDir host;
  testkit::WriteFileListStore(host.Store(), testkit::GenerateFileList(options));
  const e2e::HostPicture before = host.Picture();

  e2e::StartedProgram held = e2e::StartProgramIn(host.Store(), {"-n", "--exit-status"});
  ASSERT_TRUE(e2e::WaitUntilPipeIsFull(held.StdoutFd));
  const e2e::ProgramRun sweep = e2e::RunProgramIn(host.Store(), {"--exit-status"});
  const e2e::ProgramRun second = e2e::RunProgramIn(host.Store(), {"-n", "--exit-status"});
  const e2e::ProgramRun stats = e2e::RunStoreToolIn(host.Store(), {"stats"});
  const e2e::ProgramRun heldRun = e2e::FinishProgram(held);

  EXPECT_EQ(sweep.ExitCode, 3);
  EXPECT_EQ(sweep.Stdout, InUse);
  EXPECT_EQ(second.ExitCode, 0);
  EXPECT_EQ(stats.ExitCode, 0);
  EXPECT_EQ(stats.Stderr, "");
  // The held run went on to its end once its output was read, and listed what the other
  // dry run listed.
  EXPECT_EQ(heldRun.ExitCode, 0);
  EXPECT_EQ(heldRun.Stdout, second.Stdout);
  EXPECT_EQ(host.ChangesSince(before, false), "");
}

// Another program may hold a store file open sharing it with nobody, where the host has such
// opens (Windows): the run then cannot open the store and says why, changing nothing.
TEST_F(LockTest, AStoreFileOpenedElsewhereWithoutSharingIsExplained) {
  for (const std::string name : {"ALLFILES.DAT", "ALLFILES.IX"}) {
    SCOPED_TRACE(name);
    e2e::HostDir host;
    WriteGeneratedStore(host);
    const e2e::HostPicture before = host.Picture();
    e2e::FileHolder holder = e2e::HoldFileIn(host.Store(), name, "unshared");
    if (holder.ExitCode == 3) {
      GTEST_SKIP() << "the host of the program under test shares every open file (POSIX)";
    }
    ASSERT_TRUE(holder.Held) << "offsweep-hold ended with " << holder.ExitCode;
    // The verdict of this state, in the same words from the sweep, the dry run and check.
    const e2e::ProgramRun run = e2e::RunProgramIn(host.Store(), {"--exit-status"});
    const e2e::ProgramRun dry = e2e::RunProgramIn(host.Store(), {"--exit-status", "-n"});
    const e2e::ProgramRun check = e2e::RunStoreToolIn(host.Store(), {"check"});
    EXPECT_EQ(e2e::ReleaseFile(holder), 0);
    const std::string verdict = name + ": in use by another program, which shares it with none";
    EXPECT_EQ(run.ExitCode, 3);
    EXPECT_EQ(run.Stdout, "Files could not be opened. Program aborting. \n");
    EXPECT_EQ(run.Stderr, "offsweep: " + testkit::ShownPath(host.Store()) +
                              ": the store could not be opened: " + verdict + "\n");
    EXPECT_EQ(dry.ExitCode, 3);
    EXPECT_EQ(dry.Stderr, run.Stderr);
    EXPECT_EQ(check.ExitCode, 3);  // the store cannot be read
    EXPECT_NE(
        check.Stderr.find("offsweep-store check: the store could not be opened: " + verdict + "\n"),
        std::string::npos)
        << check.Stderr;
    EXPECT_EQ(host.ChangesSince(before, false), "");
  }
}

}  // namespace
