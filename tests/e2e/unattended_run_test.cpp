// Runs as cron, systemd and scripts make them: standard output thrown away or appended to a
// log, and only standard error and the exit status to tell what happened. Every run that did
// not sweep, or stopped early, says so in one line on standard error; --quiet, --summary=json
// and --wait do what a script relies on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "expected_output.h"
#include "host_dir.h"
#include "run_fixtures.h"
#include "testkit/filelist.h"
#include "testkit/programs_under_test.h"
#include "testkit/savefile_writer.h"
#include "testkit/store_writer.h"
#include "testkit/test_environment.h"

namespace {

// What one shell run left behind. ExitCode keeps -1 when the shell did not end normally, a value
// no test here expects, so such a run fails its check instead of passing as status 0.
struct ShellRun {
  int ExitCode = -1;
  std::string Stderr;
};

// Reads in binary mode, so line ends arrive as they were written. A file that cannot be opened
// gives the same empty string as an empty file; callers that need to tell them apart must check
// for content.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the program in `dir` through the shell with `redirections` for its standard output
// (">/dev/null", ">>log 2>&1", ...); standard error is caught in a file unless the
// redirections send it elsewhere.
ShellRun RunThroughShell(const std::string& dir, const std::vector<std::string>& args,
                         const std::string& redirections) {
  // Put beside the run's directory, not in it, so that catching the errors adds no file to the
  // store. `dir` has to be absolute: the shell opens this path after its cd, while ReadWhole opens
  // it from the test's own working directory.
  const std::string errors = dir + "/../stderr.txt";
  // Paths and arguments are wrapped in single quotes without escaping, so none of them may contain
  // a single quote. With && a failed cd keeps the program from starting in the wrong directory.
  std::string command = "cd '" + dir + "' && '" + testkit::SweepProgram() + "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  // The shell applies redirections from left to right, so the error file must come before the
  // caller's: with ">>log 2>&1" the later 2>&1 wins, and Stderr comes back empty. Input from
  // /dev/null gives end of file at once to anything that reads it.
  command += " 2>'" + errors + "' " + redirections + " </dev/null";
  const int status = std::system(command.c_str());
  ShellRun run;
  // std::system returns a wait status, not the exit code itself, so the code has to be taken out
  // with WEXITSTATUS, which has a meaning only after WIFEXITED.
  if (WIFEXITED(status)) run.ExitCode = WEXITSTATUS(status);
  run.Stderr = ReadWhole(errors);
  std::filesystem::remove(errors);
  return run;
}

using e2e::HeldLock;
using e2e::WriteGeneratedStore;
using e2e::WriteGeneratedStoreWithDataHeader;
using testkit::ShownPath;

// Runs each case with and without --exit-status, each time in a new host directory. The line on
// standard error must be the same in both; only the exit status may differ.
TEST_F(UnattendedRunTest, EachFailedRunSaysWhatHappenedOnStandardError) {
  struct FailedCase {
    std::string Title;
    // Sets up the host directory, usually by writing a good store and then damaging the one thing
    // the case is about.
    std::function<void(const e2e::HostDir&)> Make;
    std::vector<std::string> Args;
    int Code;                                              // with --exit-status
    // A function, because the text holds paths of a host directory that exists only once the case
    // runs. A null one marks the case whose line is checked by its beginning alone.
    std::function<std::string(const e2e::HostDir&)> Line;  // the line on standard error
  };
  // Captures the text by copy, since the returned function is called long after the argument it
  // was made from is gone.
  const auto withStore = [](const std::string& what) {
    return
        [what](const e2e::HostDir& h) { return "offsweep: " + ShownPath(h.Store()) + ": " + what; };
  };
  const FailedCase cases[] = {
      {"FILEAREA.DAT missing",
       [](const e2e::HostDir& h) {
         WriteGeneratedStore(h);
         std::filesystem::remove(h.RootPath("FILEAREA.DAT"));
       },
       {},
       3,
       [](const e2e::HostDir& h) {
         return "offsweep: " + ShownPath(h.Store()) +
                ": FILEAREA.DAT not found in the parent directory (looked for " +
                ShownPath(h.RootPath("FILEAREA.DAT")) + ")";
       }},
      {"run one directory too high",
       WriteGeneratedStore,
       {"-C", ".."},
       3,
       [](const e2e::HostDir& h) {
         // "-C .." moves the run from the store up to the root, so the program looks for the area
         // file one level above the root. The file does lie in the root itself, which is what
         // brings out the hint at the end of the line.
         const std::string parent = std::filesystem::path(h.Root()).parent_path().string();
         return "offsweep: " + ShownPath(h.Root()) +
                ": FILEAREA.DAT not found in the parent directory (looked for " +
                ShownPath(parent + "/FILEAREA.DAT") +
                "); FILEAREA.DAT is in this directory itself: run in the store's "
                "directory below it";
       }},
      {"an empty directory",
       [](const e2e::HostDir&) {},
       {},
       3,
       [](const e2e::HostDir& h) {
         // Neither file exists here, so the line names both. In the first case the store files are
         // present, and only the missing area file is reported.
         return "offsweep: " + ShownPath(h.Store()) +
                ": no store here: ALLFILES.DAT not found (looked for " +
                ShownPath(h.StorePath("ALLFILES.DAT")) +
                "), and FILEAREA.DAT is not in the parent directory either";
       }},
      {"a directory named FILEAREA.DAT",
       [](const e2e::HostDir& h) {
         WriteGeneratedStore(h);
         // The file has to go first, as a directory cannot be created under a name a file already
         // has. The name then exists, so a test for existence alone would not find the fault.
         std::filesystem::remove(h.RootPath("FILEAREA.DAT"));
         std::filesystem::create_directory(h.RootPath("FILEAREA.DAT"));
       },
       {},
       3,
       [](const e2e::HostDir& h) {
         return "offsweep: " + ShownPath(h.Store()) + ": " + ShownPath(h.RootPath("FILEAREA.DAT")) +
                " is a directory, not the area file";
       }},
      {"ALLFILES.IX missing",
       [](const e2e::HostDir& h) {
         WriteGeneratedStore(h);
         std::filesystem::remove(h.StorePath("ALLFILES.IX"));
       },
       {},
       3,
       [](const e2e::HostDir& h) {
         return "offsweep: " + ShownPath(h.Store()) + ": ALLFILES.IX not found (looked for " +
                ShownPath(h.StorePath("ALLFILES.IX")) + ")";
       }},
      {"a data file cut short",
       [](const e2e::HostDir& h) {
         WriteGeneratedStore(h);
         // Cut to the length of 50 records, while a walk of the whole generated store covers 300
         // entries. The sweep therefore starts and runs into the end of the file on the way, which
         // is why this case expects 1 where the refused runs expect 3.
         std::filesystem::resize_file(h.StorePath("ALLFILES.DAT"),
                                      50 * testkit::FileListRecordLength);
       },
       {},
       1,
       nullptr},
      {"records of another length",
       [](const e2e::HostDir& h) { WriteGeneratedStoreWithDataHeader(h, 2000, 2); },
       {},
       3,
       withStore("ALLFILES.DAT holds records of 2000 bytes, not 2339; nothing was changed")},
      {"a header out of range",
       [](const e2e::HostDir& h) { WriteGeneratedStoreWithDataHeader(h, 2339, 11); },
       {},
       3,
       withStore("the store could not be opened: ALLFILES.DAT: the header's key count is 11, "
                 "more than the 10 a store can have")},
      {"a journal that cannot be opened",
       WriteGeneratedStore,
       {"--journal=NOWHERE/MARKS.LOG"},
       3,
       withStore("the journal NOWHERE/MARKS.LOG cannot be written: path not found; nothing was "
                 "changed")},
      {"a damaged save file",
       [](const e2e::HostDir& h) {
         WriteGeneratedStore(h);
         // The file's only block carries tag 999, so the line can name block 1 at byte 1 exactly.
         testkit::WriteSaveFile(h.StorePath("ALLFILES.DIA"),
                                testkit::MakeSaveFile({testkit::EncodeTag(999)}));
       },
       {},
       3,
       withStore("the store could not be opened: ALLFILES.DIA: damaged: block 1 (at byte 1) is "
                 "tag 999, which is no block; the replay refuses it (engine error 10180), so no "
                 "sweep opens the store while the save file is there. Moving the save file "
                 "aside lets the store open as its files stand; offsweep-store check then "
                 "shows what that leaves")},
  };
  for (const FailedCase& c : cases) {
    for (bool exitStatus : {false, true}) {
      for (const char* out : {"", ">/dev/null"}) {
        SCOPED_TRACE(c.Title + (exitStatus ? " with --exit-status " : " ") + out);
        // A new directory for each run, because Make alters or removes files and must start from
        // an empty place.
        e2e::HostDir host;
        c.Make(host);
        // Copied, since the table is const and the flag must not carry over into the next run.
        std::vector<std::string> args = c.Args;
        if (exitStatus) args.push_back("--exit-status");
        const ShellRun run = RunThroughShell(host.Store(), args, std::string(out) + " >/dev/null");
        // Without --exit-status even a failed run ends with 0, so the line on standard error is
        // then the only sign of failure.
        EXPECT_EQ(run.ExitCode, exitStatus ? c.Code : 0);
        if (c.Line) {
          // Comparing the whole text, with its one newline, also shows that nothing else was
          // written.
          EXPECT_EQ(run.Stderr, c.Line(host) + "\n");
        } else {
          const std::string start = "offsweep: " + ShownPath(host.Store()) +
                                    ": sweep stopped early: engine error 10070 (the file ends "
                                    "early), after ";
          // rfind with position 0 matches only at the very beginning, so this is a prefix test.
          // What follows "after " is left open.
          EXPECT_EQ(run.Stderr.rfind(start, 0), 0u) << run.Stderr;
          // The first newline must be the last character, so there is exactly one line. On empty
          // text both sides would equal npos and agree; the prefix check above is what catches a
          // silent run.
          EXPECT_EQ(run.Stderr.find('\n'), run.Stderr.size() - 1) << run.Stderr;
        }
      }
    }
  }
}

TEST_F(UnattendedRunTest, TwoRunsAppendedToOneLogKeepOneMessageALine) {
  e2e::HostDir host;
  WriteGeneratedStore(host);
  const std::string log = host.RootPath("sweep.log");
  for (int run = 0; run < 2; ++run) {
    // Both streams go to the same log, opened for appending, so the second run adds to the first
    // one's text instead of overwriting it.
    const ShellRun done = RunThroughShell(host.Store(), {"-v"}, ">>'" + log + "' 2>&1");
    EXPECT_EQ(done.ExitCode, 0);
  }
  std::vector<std::string> lines;
  std::istringstream text(ReadWhole(log));
  // getline drops the newline and gives no extra empty line at the end, so a missing last newline
  // would not show here; the check at the end of the test covers it.
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  // Each run: the five lines of the disclaimer, then (at exit) the eight of the summary, the
  // last two its start time and duration.
  ASSERT_EQ(lines.size(), 2u * 13u);
  for (size_t run = 0; run < 2; ++run) {
    const size_t first = run * 13;
    EXPECT_EQ(lines[first], "Quenby Systems is in no way responsible for your data loss caused");
    EXPECT_EQ(lines[first + 4], "Quenby Systems, P.O. Box 1701, Harrisburg, PA 17105");
    EXPECT_EQ(lines[first + 5].rfind("Entries walked:       300", 0), 0u) << lines[first + 5];
    EXPECT_EQ(lines[first + 10], "Walk ended:           end of key 2");
    // The times differ from run to run, so their values are not compared: nothing may be left once
    // the timing lines are taken out, which shows that both lines are of that kind.
    EXPECT_EQ(e2e::WithoutTimingLines(lines[first + 11] + "\n" + lines[first + 12] + "\n"), "");
  }
  // Without a closing newline the next run's first line would be joined to this one's last. back()
  // needs a non-empty string, which the line count asserted above guarantees.
  EXPECT_EQ(ReadWhole(log).back(), '\n');
}

TEST_F(UnattendedRunTest, QuietWritesNothingOnStandardOutput) {
  e2e::HostDir host;
  WriteGeneratedStore(host);
  // Covers the short and the long form, a dry run, whose listing would otherwise go to standard
  // output, and -q joined with -v in one argument, where quiet must still win.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-q"}, {"--quiet", "-n"}, {"-qv"}}) {
    const e2e::ProgramRun run = e2e::RunProgramIn(host.Store(), args);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Stdout, "");
  }
  // Removed only after the good runs. A failure under -q must keep standard output empty and still
  // give its reason on standard error.
  std::filesystem::remove(host.StorePath("ALLFILES.IX"));
  const e2e::ProgramRun failed = e2e::RunProgramIn(host.Store(), {"-q", "--exit-status"});
  EXPECT_EQ(failed.ExitCode, 3);
  EXPECT_EQ(failed.Stdout, "");
  EXPECT_NE(failed.Stderr.find(": ALLFILES.IX not found"), std::string::npos) << failed.Stderr;
}

// The JSON object is read by Python's json module, the reader a script would use.
TEST_F(UnattendedRunTest, JsonSummaryIsOneObjectAJsonReaderTakes) {
  e2e::HostDir host;
  WriteGeneratedStore(host);
  const e2e::ProgramRun swept = e2e::RunProgramIn(host.Store(), {"--summary=json", "-q"});
  ASSERT_EQ(swept.ExitCode, 0);
  // A second store, so that cutting its data file leaves the first one whole.
  e2e::HostDir cut;
  WriteGeneratedStore(cut);
  std::filesystem::resize_file(cut.StorePath("ALLFILES.DAT"), 50 * testkit::FileListRecordLength);
  const e2e::ProgramRun stopped =
      e2e::RunProgramIn(cut.Store(), {"--summary=json", "--exit-status", "-q"});
  ASSERT_EQ(stopped.ExitCode, 1);
  // The first store can be broken now, as its good run is over and its output already captured.
  std::filesystem::remove(host.StorePath("ALLFILES.IX"));
  const e2e::ProgramRun failed =
      e2e::RunProgramIn(host.Store(), {"--summary=json", "--exit-status"});
  ASSERT_EQ(failed.ExitCode, 3);

  const std::string check = host.RootPath("check.py");
  // Each assert ends Python with a non-zero status. The failed and stopped runs print their
  // message first and the object last, so the script parses only the last line of those two; the
  // swept run's whole output must parse as one object. The temporary stream closes at the end of
  // the statement, so the script is complete on disk before Python starts.
  std::ofstream(check) << R"(import json, sys
store = sys.argv[1]
swept = json.loads(open(sys.argv[2]).read())
assert swept["store"] == store, swept
assert swept["walk"] == "end_of_key" and swept["walked"] == 300, swept
assert swept["dry_run"] is False and swept["exit_status"] == 0, swept
assert {"newly_marked", "already_marked", "repeats", "areas"} <= swept.keys(), swept
assert "failure" not in swept, swept
failed = json.loads(open(sys.argv[3]).read().splitlines()[-1])
assert failed["walk"] == "not_started" and failed["exit_status"] == 3, failed
assert failed["failure"].startswith("ALLFILES.IX not found"), failed
lines = open(sys.argv[4]).read().splitlines()
assert lines[0].startswith("offsweep: "), lines
stopped = json.loads(lines[-1])
assert stopped["walk"] == "engine_error" and stopped["engine_error"] == 10070, stopped
assert stopped["meaning"] == "the file ends early" and stopped["exit_status"] == 1, stopped
assert 0 < stopped["walked"] < 300, stopped
)";
  std::ofstream(host.RootPath("swept.json")) << swept.Stderr;
  std::ofstream(host.RootPath("failed.json")) << failed.Stderr;
  std::ofstream(host.RootPath("stopped.json")) << stopped.Stderr;
  // The order must match the script's sys.argv: the store's path, then the swept, failed and
  // stopped outputs.
  const std::string command = "python3 '" + check + "' '" + ShownPath(host.Store()) + "' '" +
                              host.RootPath("swept.json") + "' '" + host.RootPath("failed.json") +
                              "' '" + host.RootPath("stopped.json") + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << swept.Stderr << failed.Stderr << stopped.Stderr;
  // A JSON reader also accepts an object spread over several lines, so the single line is checked
  // separately.
  EXPECT_EQ(std::count(swept.Stderr.begin(), swept.Stderr.end(), '\n'), 1);
}

TEST_F(UnattendedRunTest, HelpAndVersionThatCannotBeWrittenFail) {
  // Every write to /dev/full fails with "No space left on device", the error this test needs;
  // systems without that device skip it.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  e2e::HostDir host;
  // Shared by all the cases: the shell empties it at each "2>", so no text is left over from the
  // case before.
  const std::string errors = host.RootPath("stderr.txt");
  struct {
    const std::string& (*Program)();
    const char* Name;
    std::vector<std::string> Args;
  } const cases[] = {
      {testkit::SweepProgram, "offsweep", {"--help"}},
      {testkit::SweepProgram, "offsweep", {"--version"}},
      {testkit::StoreProgram, "offsweep-store", {"--help"}},
      {testkit::StoreProgram, "offsweep-store", {"check", "--help"}},
      {testkit::StoreProgram, "offsweep-store", {"-V"}},
  };
  // Unlike a sweep, help and version report a failed write in the exit status without being asked
  // by --exit-status.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + " " + c.Args.back());
    std::string command = "'" + c.Program() + "'";
    for (const std::string& arg : c.Args) command += " '" + arg + "'";
    command += " >/dev/full 2>'" + errors + "' </dev/null";
    const int status = std::system(command.c_str());
    // Asserted because WEXITSTATUS says nothing about a program that did not exit normally.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(ReadWhole(errors), std::string(c.Name) + ": write error: No space left on device\n");
  }
}

// A reader that has gone before the help or the version is written ends either program as it
// ends cat or grep, saying nothing: by SIGPIPE, or on Windows, which has no such signal, with
// the status a shell shows for it.
TEST_F(UnattendedRunTest, HelpAndVersionForAReaderThatHasGoneEndAsByABrokenPipe) {
  // Serves only as a working directory. No store is written, as help and version must work without
  // one.
  e2e::HostDir host;
  // Asks which system the programs were built for, as that decides how they can end.
  const bool windows = testkit::ProgramsTarget() == "windows";
  struct {
    const std::string& (*Program)();
    std::vector<std::string> Args;
  } const cases[] = {
      {testkit::SweepProgram, {"--help"}}, {testkit::SweepProgram, {"--version"}},
      {testkit::StoreProgram, {"--help"}}, {testkit::StoreProgram, {"check", "--help"}},
      {testkit::StoreProgram, {"-V"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Program() + " " + c.Args.back());
    const e2e::ProgramRun run =
        e2e::RunProgramWithClosedOutputIn(host.Store(), c.Args, c.Program());
    if (windows) {
      EXPECT_EQ(run.Signal, 0);
      // SIGPIPE is 13 on Linux, so this is 141, the status a shell reports for a command ended by
      // that signal.
      EXPECT_EQ(run.ExitCode, 128 + SIGPIPE);
    } else {
      EXPECT_EQ(run.Signal, SIGPIPE);
    }
    EXPECT_EQ(run.Stderr, "");
  }
}

TEST_F(UnattendedRunTest, WaitTakesTheLockOnceTheOtherRunLetsItGo) {
  if (const std::string why = testkit::TestLockUnavailableReason(); !why.empty())
    GTEST_SKIP() << why;
  e2e::HostDir host;
  WriteGeneratedStore(host);
  const e2e::HostPicture before = host.Picture();
  {
    // Held throughout: a wait that runs out refuses as a run without --wait does.
    HeldLock lock(host.StorePath("ALLFILES.DAT"), LOCK_EX);
    // Each pair holds the option's value and its wording in the message, where 1 takes the
    // singular "second" and 0.2 the plural.
    for (const auto& [wait, waited] :
         {std::pair<std::string, std::string>{"0.2", "0.2 seconds"}, {"1", "1 second"}}) {
      const e2e::ProgramRun refused =
          e2e::RunProgramIn(host.Store(), {"--wait=" + wait, "--exit-status"});
      EXPECT_EQ(refused.ExitCode, 3);
      EXPECT_EQ(refused.Stderr, "offsweep: " + ShownPath(host.Store()) +
                                    ": ALLFILES.DAT is in use by another run of offsweep (still "
                                    "after waiting " +
                                    waited + "); nothing was changed\n");
    }
    // Compared after both refusals, so neither may have touched the store. The end of the block
    // then releases the lock, leaving the file free for the second half of the test.
    EXPECT_EQ(host.ChangesSince(before), "");
  }
  // Started while the lock is held, the run waits; let go, the sweep runs to its end.
  auto lock = std::make_unique<HeldLock>(host.StorePath("ALLFILES.DAT"), LOCK_EX);
  e2e::StartedProgram started = e2e::StartProgramIn(host.Store(), {"--wait", "--exit-status"});
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child is still running. The answer is certain
  // however slowly the program starts, since it cannot finish before the lock is released.
  EXPECT_EQ(waitpid(started.Pid, &status, WNOHANG), 0);  // it cannot have ended: the lock is held
  // Held through a pointer so that it can be released here, in the middle of the test, with the
  // program already started.
  lock.reset();
  const e2e::ProgramRun run = e2e::FinishProgram(started);
  EXPECT_EQ(run.ExitCode, 0);
  // The waiting leaves no trace in the output: it is the same as that of a run that found the lock
  // free.
  EXPECT_EQ(run.Stdout, e2e::Disclaimer);
  EXPECT_EQ(run.Stderr, "");
}

TEST_F(UnattendedRunTest, ADryRunThatCannotWriteItsListingFails) {
  e2e::HostDir host;
  WriteGeneratedStore(host);
  const e2e::HostPicture before = host.Picture();
  for (bool exitStatus : {false, true}) {
    std::vector<std::string> args = {"-n"};
    if (exitStatus) args.push_back("--exit-status");
    const ShellRun run = RunThroughShell(host.Store(), args, ">/dev/full");
    // The status is 1, not the 3 of a run that was refused, and it shows only with --exit-status;
    // the line on standard error comes either way.
    EXPECT_EQ(run.ExitCode, exitStatus ? 1 : 0);
    EXPECT_EQ(run.Stderr, "offsweep: " + ShownPath(host.Store()) +
                              ": the dry run's listing could not be written: No space left on "
                              "device\n");
  }
  // Has to come before the real sweep below, which is free to change the store.
  EXPECT_EQ(host.ChangesSince(before, false), "");
  // The sweep itself keeps ignoring an output it cannot write.
  const ShellRun swept = RunThroughShell(host.Store(), {"--exit-status"}, ">/dev/full");
  EXPECT_EQ(swept.ExitCode, 0);
  EXPECT_EQ(swept.Stderr, "");
}

}  // namespace
