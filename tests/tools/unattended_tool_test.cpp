// The store tool as scripts and cron use it: beside a running sweep (the store's lock), with
// its output cut short by a reader such as head, and with the exit status telling a missing
// ../FILEAREA.DAT apart from a sound store.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/filelist.h"
#include "testkit/programs_under_test.h"
#include "testkit/store_writer.h"
#include "testkit/test_environment.h"
#include "tool_run.h"

namespace toolstest {
namespace {

using StoreToolUnattendedTest = StoreToolInChildTest;

// The seed and the area count are fixed because tests lean on them: the area file cases count on
// six areas, and the folder name test expects equal statistics from two stores written separately
// with the same count.
std::vector<testkit::FileEntry> Entries(int count) {
  testkit::FileListOptions options;
  options.Seed = 11;
  options.EntryCount = count;
  options.AreaCount = 6;
  return testkit::GenerateFileList(options);
}

// The area file lies beside the store's directory, not in it, which is why a snapshot meant to
// cover it has to start at the parent.
std::string AreaFilePath(const testkit::TestEnvironment& env) {
  return std::filesystem::path(env.Dir()).parent_path().string() + "/FILEAREA.DAT";
}

TEST_F(StoreToolUnattendedTest, ARunningSweepMakesEveryCommandRefuseOrWait) {
  if (const std::string why = testkit::TestLockUnavailableReason(); !why.empty())
    GTEST_SKIP() << why;
  testkit::TestEnvironment env;
  testkit::WriteFileListStore(env.Dir(), Entries(40));
  const auto before = FileStates(std::filesystem::path(env.Dir()).parent_path().string());
  const std::string refusal =
      "ALLFILES.DAT is in use by a running sweep (offsweep); try again when it has ended, or "
      "wait for it with --wait\n";
  for (const char* command : {"check", "dump", "stats"}) {
    SCOPED_TRACE(command);
    // The lock belongs to this open of the file, so the tool's own open conflicts with it.
    // O_CLOEXEC keeps the descriptor from passing through execv into the tool.
    const int fd = open(env.Path("ALLFILES.DAT").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);  // as a sweep holds it
    // The lock is held through both runs, so waiting 0.2 seconds has to end in the same refusal as
    // not waiting. The first element spells out its type because the loop deduces the list's type
    // from it.
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--wait=0.2"}}) {
      std::vector<std::string> args = {command};
      args.insert(args.end(), extra.begin(), extra.end());
      const ToolRun run = RunStoreTool(env.Dir(), args);
      EXPECT_EQ(run.ExitCode, 3);  // as a sweep that finds the store in use
      EXPECT_EQ(run.Stdout, "");
      EXPECT_EQ(run.Stderr, "offsweep-store " + std::string(command) + ": " + refusal);
    }
    // A dry run shares the lock: the tool reads beside it.
    ASSERT_EQ(flock(fd, LOCK_SH | LOCK_NB), 0);
    // The second flock on the same descriptor turned the exclusive lock into a shared one, so this
    // run succeeds while the lock is still held.
    EXPECT_EQ(RunStoreTool(env.Dir(), {command}).ExitCode, 0);
    // Closing the descriptor gives up the lock; it has to come before the run with a bare --wait,
    // which then finds the store free.
    close(fd);
    EXPECT_EQ(RunStoreTool(env.Dir(), {command, "--wait"}).ExitCode, 0);
  }
  // One comparison covers refused and successful runs of all three commands. Change times are part
  // of it, so even a rewrite with the same bytes would show.
  EXPECT_EQ(FileStates(std::filesystem::path(env.Dir()).parent_path().string()), before);
}

TEST_F(StoreToolUnattendedTest, CheckLooksAtTheAreaFileAsTheSweepNeedsIt) {
  struct AreaCase {
    std::string Title;
    long Size;  // -1: no file
    int Code;
    // Beginnings of the expected lines, in order and without the closing summary. The empty file's
    // lines are checked by a branch of their own, so its list stays empty.
    std::vector<std::string> Findings;
  };
  // Six records take 6 * 303 = 1818 bytes. Cut by 10, 1808 remain: five whole records (1515 bytes)
  // and 293 bytes over, so area 6 has no record. Notes leave the exit status at 0; the missing
  // file is a problem and gives 1.
  const AreaCase cases[] = {
      {"whole, one record an area", 6 * 303, 0, {}},
      {"missing",
       -1,
       1,
       {"../FILEAREA.DAT: problem: no such file (the sweep refuses to start without it)"}},
      {"cut inside its last record",
       6 * 303 - 10,
       0,
       {"../FILEAREA.DAT: note: 1808 bytes, not a whole number of 303-byte records (the last "
        "293 bytes are no area's)",
        "../FILEAREA.DAT: note: area 6 has no record (5 records), but "}},
      {"empty", 0, 0, {}},
  };
  for (const AreaCase& c : cases) {
    SCOPED_TRACE(c.Title);
    testkit::TestEnvironment env;
    testkit::WriteFileListStore(env.Dir(), Entries(60));
    const std::string areaFile = AreaFilePath(env);
    if (c.Size < 0) {
      std::filesystem::remove(areaFile);
    } else {
      std::filesystem::resize_file(areaFile, static_cast<uintmax_t>(c.Size));
    }
    const ToolRun run = RunStoreTool(env.Dir(), {"check"});
    EXPECT_EQ(run.ExitCode, c.Code) << run.Stdout << run.Stderr;
    std::vector<std::string> lines;
    std::istringstream in(run.Stdout);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Has to stop the test here, since pop_back on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    lines.pop_back();  // the summary
    if (c.Size == 0) {
      // Every area the list uses lacks its record: one note each.
      EXPECT_EQ(lines.size(), 6u);
      for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("../FILEAREA.DAT: note: area ", 0), 0u) << line;
      }
      continue;
    }
    // An assertion, not an expectation, because the loop below indexes Findings by line number and
    // would run past its end if more lines came. rfind with position 0 compares the beginning
    // only.
    ASSERT_EQ(lines.size(), c.Findings.size()) << run.Stdout;
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(c.Findings[i], 0), 0u);
  }
}

// Where the parent holds the area file under two spellings, DOS finds the one the sweep asks
// for ("..\\Filearea.dat", an exact match first): check and stats look at that one too.
TEST_F(StoreToolUnattendedTest, CheckLooksAtTheAreaFileTheSweepOpens) {
  testkit::TestEnvironment env;
  testkit::WriteFileListStore(env.Dir(), Entries(60));
  const std::string upper = AreaFilePath(env);
  const std::string asAsked = std::filesystem::path(upper).parent_path().string() + "/Filearea.dat";
  std::filesystem::resize_file(upper, 6 * 303);
  std::filesystem::copy_file(upper, asAsked);
  // The two files now differ in size, 1818 bytes against 1808, so the size in the note tells which
  // one was read, although its text says FILEAREA.DAT.
  std::filesystem::resize_file(asAsked, 6 * 303 - 10);
  if (std::filesystem::file_size(upper) != 6 * 303) {
    GTEST_SKIP() << "the host's file names ignore case: one file has both spellings";
  }
  const ToolRun run = RunStoreTool(env.Dir(), {"check"});
  EXPECT_EQ(run.ExitCode, 0) << run.Stdout << run.Stderr;
  EXPECT_NE(run.Stdout.find("../FILEAREA.DAT: note: 1808 bytes, not a whole number"),
            std::string::npos)
      << run.Stdout;
}

TEST_F(StoreToolUnattendedTest, ExitStatusOfEachKindOfRun) {
  struct CodeCase {
    std::string Title;
    // Runs after the store is written and before the tool starts. The lambdas capture nothing,
    // which is what lets them convert to a plain function pointer.
    void (*Damage)(const testkit::TestEnvironment&);
    std::vector<std::string> Args;
    int Code;
    // False makes no demand: output is then neither required nor forbidden.
    bool QuietStdout;  // nothing may be written on standard output
  };
  // The statuses in these cases: 0 for success, 1 for a key that is not there, 2 for a bad
  // argument, 3 for a store whose index or data file is missing.
  const CodeCase cases[] = {
      {"check, sound", [](const testkit::TestEnvironment&) {}, {"check"}, 0, false},
      {"check, index missing",
       [](const testkit::TestEnvironment& e) { std::filesystem::remove(e.Path("ALLFILES.IX")); },
       {"check"},
       3,
       false},
      {"check, data file missing",
       [](const testkit::TestEnvironment& e) { std::filesystem::remove(e.Path("ALLFILES.DAT")); },
       {"check"},
       3,
       true},
      {"dump of a key the store lacks",
       [](const testkit::TestEnvironment&) {},
       {"dump", "--key", "3"},
       1,
       true},
      {"dump, index missing",
       [](const testkit::TestEnvironment& e) { std::filesystem::remove(e.Path("ALLFILES.IX")); },
       {"dump"},
       3,
       true},
      {"stats, sound", [](const testkit::TestEnvironment&) {}, {"stats"}, 0, false},
      {"version, short", [](const testkit::TestEnvironment&) {}, {"-V"}, 0, false},
      {"version of a command",
       [](const testkit::TestEnvironment&) {},
       {"dump", "--version"},
       0,
       false},
      {"a bad wait", [](const testkit::TestEnvironment&) {}, {"dump", "--wait=x"}, 2, true},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.Title);
    // A new environment for each case, because Damage may delete files that the next case needs.
    testkit::TestEnvironment env;
    testkit::WriteFileListStore(env.Dir(), Entries(30));
    c.Damage(env);
    const ToolRun run = RunStoreTool(env.Dir(), c.Args);
    EXPECT_EQ(run.ExitCode, c.Code) << run.Stderr;
    if (c.QuietStdout) {
      EXPECT_EQ(run.Stdout, "");
    }
  }
  testkit::TestEnvironment env;
  // No list store is written here: the version has to come out without one.
  const ToolRun version = RunStoreTool(env.Dir(), {"-V"});
  EXPECT_EQ(version.Stdout.rfind("offsweep-store " OFFSWEEP_VERSION "\nCopyright (C) ", 0), 0u);
}

// Quietly on every host: by SIGPIPE on POSIX, with the status the shell shows for it on
// Windows, where the write fails instead.
TEST_F(StoreToolUnattendedTest, AReaderThatStopsEarlyEndsTheDumpQuietly) {
  testkit::TestEnvironment env;
  testkit::WriteFileListStore(env.Dir(), Entries(5000));  // far more than a pipe holds
  const std::string errors = env.Path("errors.txt");
  const std::string script = env.Path("head.sh");
  // RunIn captures into a file, which no reader can close early, so this run needs a real
  // pipeline. PIPESTATUS is bash's own and gives the dump's status where a plain exit would give
  // head's. The temporary stream closes at the end of the statement, so the script is complete
  // before bash reads it.
  std::ofstream(script) << "cd '" << env.Dir() << "' && '" << testkit::StoreProgram()
                        << "' dump 2>'" << errors
                        << "' | head -n 1 >/dev/null; exit ${PIPESTATUS[0]}\n";
  const int status = std::system(("bash '" + script + "'").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  // WIFEXITED above speaks of bash, which ends normally; the dump's death by signal shows only in
  // this number, 141 where SIGPIPE is 13.
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGPIPE);
  std::ifstream in(errors);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "");
}

// A store in a folder named in any script (Latin-1, Cyrillic, CJK) is found given as the
// argument and as the directory the tool starts in.
TEST_F(StoreToolUnattendedTest, FolderNamesInAnyScriptAreFound) {
  testkit::TestEnvironment env;
  testkit::WriteFileListStore(env.Dir(), Entries(40));
  // The same list in a plainly named folder; the statistics below must match it to the byte, so
  // they may not depend on where the store lies.
  const ToolRun reference = RunStoreTool(env.Dir(), {"stats"});
  ASSERT_EQ(reference.ExitCode, 0) << reference.Stderr;
  for (const std::string name :
       {"Dateien-\u00DC", "\u0424\u0430\u0439\u043B\u044B", "\u6587\u4EF6"}) {
    SCOPED_TRACE(name);
    // The extra level puts the parent, where the area file is looked for, inside the named folder,
    // so the name is also part of that path.
    const std::string store = env.Path(name) + "/STORE";
    std::filesystem::create_directories(store);
    testkit::WriteFileListStore(store, Entries(40));
    const ToolRun named = RunStoreTool(env.Dir(), {"stats", name + "/STORE"});
    EXPECT_EQ(named.ExitCode, 0) << named.Stderr;
    EXPECT_EQ(named.Stdout, reference.Stdout);
    // Here the name reaches the tool only through chdir, with no argument. Status 0 also means the
    // area file was found, since check gives 1 without it.
    const ToolRun inside = RunStoreTool(store, {"check"});
    EXPECT_EQ(inside.ExitCode, 0) << inside.Stderr;
  }
}

TEST_F(StoreToolUnattendedTest, EveryHelpFitsEightyColumns) {
  testkit::TestEnvironment env;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                               {"check", "--help"},
                                               {"dump", "--help"},
                                               {"stats", "--help"}}) {
    const ToolRun run = RunStoreTool(env.Dir(), args);
    EXPECT_EQ(run.ExitCode, 0);
    std::istringstream in(run.Stdout);
    // size() counts bytes, which equals columns as long as the help is plain ASCII; a longer
    // encoding would count as more.
    for (std::string line; std::getline(in, line);) EXPECT_LE(line.size(), 80u) << line;
  }
}

}  // namespace
}  // namespace toolstest
