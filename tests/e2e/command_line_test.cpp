// The command line through the built program: every refused argument ends it with exit 2
// before any file is touched, -C runs it from another directory, and -h/-V are --help and
// --version.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host_dir.h"
#include "testkit/filelist.h"
#include "testkit/test_environment.h"

using namespace offsweep;

namespace {

// Follows the complaint about a refused argument. A directory that cannot be entered is reported
// without it.
const std::string TryHelp = "Try 'offsweep --help' for more information.\n";
const std::string LastDisclaimerLine = "Quenby Systems, P.O. Box 1701, Harrisburg, PA 17105";

// A store that any sweep changes: a fifth of its entries are off line and not yet marked.
void WriteStore(const e2e::HostDir& host) {
  testkit::FileListOptions options;
  // The fixed seed matters: tests compare stores written by separate calls, which only works if
  // each call produces the same bytes.
  options.Seed = 12;
  options.EntryCount = 200;
  options.AreaCount = 4;
  options.OfflinePercent = 20;
  testkit::WriteFileListStore(host.Store(), testkit::GenerateFileList(options));
}

TEST_F(CommandLineTest, EveryRefusedArgumentEndsTheRunBeforeAnyFileIsTouched) {
  struct RefusedCase {
    std::vector<std::string> Args;
    std::string Complaint;
  };
  // Arguments are judged from left to right and the first bad one is reported. In "-nx" the n is
  // accepted and the x refused; after "--" even "-v" counts as a plain argument, and the program
  // takes none.
  const RefusedCase cases[] = {
      {{"--x"}, "unrecognized option '--x'"},
      {{"--dry"}, "unrecognized option '--dry'"},  // no abbreviations
      {{"--DRY-RUN"}, "unrecognized option '--DRY-RUN'"},
      {{"--dry-run=yes"}, "option '--dry-run' doesn't allow an argument"},
      {{"--directory"}, "option '--directory' requires an argument"},
      {{"-x"}, "invalid option -- 'x'"},
      {{"-nx"}, "invalid option -- 'x'"},
      {{"-C"}, "option requires an argument -- 'C'"},
      {{"x"}, "unexpected argument 'x'"},
      {{"ALLFILES"}, "unexpected argument 'ALLFILES'"},
      {{"/?"}, "unexpected argument '/?'"},
      {{"-"}, "unexpected argument '-'"},
      {{""}, "unexpected argument ''"},
      {{"-n", "--", "-v"}, "unexpected argument '-v'"},
      {{"-n", "--exit-status", "foo"}, "unexpected argument 'foo'"},
      {{"--summary", "--x", "--help"}, "unrecognized option '--x'"},  // refused before --help
      {{"--summary=xml"},
       "invalid argument 'xml' for '--summary' (valid arguments are 'text' and 'json')"},
      {{"--summary="},
       "invalid argument '' for '--summary' (valid arguments are 'text' and 'json')"},
      {{"--wait=soon"}, "invalid number of seconds 'soon' for '--wait'"},
      {{"--wait=-1"}, "invalid number of seconds '-1' for '--wait'"},
      {{"--wait=inf"}, "invalid number of seconds 'inf' for '--wait'"},
      {{"--wait="}, "invalid number of seconds '' for '--wait'"},
      {{"--quiet=yes"}, "option '--quiet' doesn't allow an argument"},
      {{"-v", "json"}, "unexpected argument 'json'"},  // an optional argument only after '='
  };
  for (const RefusedCase& c : cases) {
    std::string title;
    // The brackets keep an empty argument visible in the trace, as "[] ".
    for (const std::string& arg : c.Args) title += "[" + arg + "] ";
    SCOPED_TRACE(title);
    // Each case gets its own store, so a file changed by one case cannot affect the next.
    e2e::HostDir host;
    WriteStore(host);
    const e2e::HostPicture before = host.Picture();
    e2e::ProgramRun run = e2e::RunProgramIn(host.Store(), c.Args);
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_EQ(run.Stdout, "");
    // The whole text is compared. For "-x" it is "offsweep: invalid option -- 'x'" and then the
    // line pointing to --help, with nothing on standard output.
    EXPECT_EQ(run.Stderr, "offsweep: " + c.Complaint + "\n" + TryHelp);
    EXPECT_EQ(host.ChangesSince(before), "");
  }
  // The same store is changed by a run: had an argument been taken for a run, it would show.
  e2e::HostDir host;
  WriteStore(host);
  const auto bytes = host.Snapshot();
  // Without arguments the program sweeps the directory it is started in.
  ASSERT_EQ(e2e::RunProgramIn(host.Store()).ExitCode, 0);
  EXPECT_NE(host.Snapshot(), bytes);
}

TEST_F(CommandLineTest, DirectoryOptionRunsTheSweepThereFromAnywhere) {
  // What a run started in the store's directory leaves.
  e2e::HostDir reference;
  WriteStore(reference);
  const e2e::ProgramRun plain = e2e::RunProgramIn(reference.Store());
  ASSERT_EQ(plain.ExitCode, 0);
  const auto swept = reference.Snapshot();

  struct DirectoryCase {
    std::string Title;
    bool FromRoot;  // started in the store's parent, else in /
    // A function rather than a list, because the absolute paths are known only once the case's own
    // HostDir exists. The lambdas capture nothing, so they convert to this pointer type.
    std::vector<std::string> (*Args)(const e2e::HostDir&);
  };
  const DirectoryCase cases[] = {
      {"-C STORE", true,
       [](const e2e::HostDir&) {
         return std::vector<std::string>{"-C", "STORE"};
       }},
      {"-CSTORE", true, [](const e2e::HostDir&) { return std::vector<std::string>{"-CSTORE"}; }},
      {"--directory=STORE", true,
       [](const e2e::HostDir&) { return std::vector<std::string>{"--directory=STORE"}; }},
      {"--directory STORE", true,
       [](const e2e::HostDir&) {
         return std::vector<std::string>{"--directory", "STORE"};
       }},
      {"-C absolute, from /", false,
       [](const e2e::HostDir& h) {
         return std::vector<std::string>{"-C", h.Store()};
       }},
      {"-C root -C STORE, from /", false,
       [](const e2e::HostDir& h) {
         // A later -C is resolved from the directory the earlier one entered, so STORE is found
         // under the root although the run starts in /.
         return std::vector<std::string>{"-C", h.Root(), "-C", "STORE"};
       }},
  };
  for (const DirectoryCase& c : cases) {
    SCOPED_TRACE(c.Title);
    e2e::HostDir host;
    WriteStore(host);
    e2e::ProgramRun run = e2e::RunProgramIn(c.FromRoot ? host.Root() : "/", c.Args(host));
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Stdout, plain.Stdout);
    EXPECT_EQ(run.Stderr, "");
    // Compared inside EXPECT_TRUE, so a mismatch is reported without printing the contents of both
    // snapshots.
    EXPECT_TRUE(host.Snapshot() == swept);
  }
}

TEST_F(CommandLineTest, ADirectoryThatCannotBeEnteredIsAUsageError) {
  e2e::HostDir host;
  WriteStore(host);
  // One picture serves all four runs, since none of them may change anything. It is compared once,
  // after the loops.
  const e2e::HostPicture before = host.Picture();
  const std::pair<std::string, std::string> cases[] = {
      {"NOPE", "No such file or directory"},
      {"ALLFILES.DAT", "Not a directory"},
  };
  for (const auto& [dir, reason] : cases) {
    // --exit-status must not alter the code of a usage error: it is 2 with and without the option.
    for (bool exitStatus : {false, true}) {
      std::vector<std::string> args = {"-C", dir};
      if (exitStatus) args.push_back("--exit-status");
      e2e::ProgramRun run = e2e::RunProgramIn(host.Store(), args);
      EXPECT_EQ(run.ExitCode, 2) << dir;
      EXPECT_EQ(run.Stdout, "");
      EXPECT_EQ(run.Stderr, "offsweep: cannot change to directory '" + dir + "': " + reason + "\n");
    }
  }
  EXPECT_EQ(host.ChangesSince(before), "");
}

// Folder names outside any one code page (a Latin-1, a Cyrillic and a CJK one) reach the
// program whole: as -C, as the directory it starts in, and in the message of one that cannot
// be entered, in UTF-8 when standard error is not a console.
TEST_F(CommandLineTest, FolderNamesInAnyScriptAreFoundAndShownWhole) {
  e2e::HostDir reference;
  WriteStore(reference);
  // The dry run has to come before the real one, while the store still has entries to mark. Its
  // output is the text expected from the dry runs below, and the file left by the real run is what
  // each store must end up with.
  const e2e::ProgramRun dry = e2e::RunProgramIn(reference.Store(), {"-n"});
  ASSERT_EQ(dry.ExitCode, 0);
  ASSERT_EQ(e2e::RunProgramIn(reference.Store()).ExitCode, 0);
  const auto swept = testkit::ReadHostFile(reference.StorePath("ALLFILES.DAT"));

  for (const std::string name :
       {"Dateien-\u00DC", "\u0424\u0430\u0439\u043B\u044B", "\u6587\u4EF6"}) {
    SCOPED_TRACE(name);
    e2e::HostDir host;
    const std::string store = host.RootPath(name) + "/STORE";
    std::filesystem::create_directories(store);
    // The same settings as in WriteStore, which writes only to a HostDir's usual store path. The
    // two must be changed together, or the output and the swept file no longer match the
    // reference.
    testkit::FileListOptions options;
    options.Seed = 12;
    options.EntryCount = 200;
    options.AreaCount = 4;
    options.OfflinePercent = 20;
    testkit::WriteFileListStore(store, testkit::GenerateFileList(options));

    // Passes the name as an argument. -n leaves the store unswept, so the run started inside it
    // further down still has its work to do.
    const e2e::ProgramRun viaC =
        e2e::RunProgramIn(host.Root(), {"-n", "--exit-status", "-C", name + "/STORE"});
    EXPECT_EQ(viaC.ExitCode, 0) << viaC.Stderr;
    EXPECT_EQ(viaC.Stdout, dry.Stdout);
    EXPECT_EQ(viaC.Stderr, "");

    // The folder exists and only its last part is missing, so the message has to repeat the name
    // exactly as it was given.
    const e2e::ProgramRun missing = e2e::RunProgramIn(host.Root(), {"-C", name + "/NOPE"});
    EXPECT_EQ(missing.ExitCode, 2);
    EXPECT_EQ(missing.Stderr, "offsweep: cannot change to directory '" + name +
                                  "/NOPE': No such file or directory\n");

    // Here the name reaches the program only through its starting directory. This is the one run
    // in the loop that changes the store, so it comes last.
    const e2e::ProgramRun inside = e2e::RunProgramIn(store, {"--exit-status"});
    EXPECT_EQ(inside.ExitCode, 0) << inside.Stderr;
    EXPECT_TRUE(testkit::ReadHostFile(store + "/ALLFILES.DAT") == swept);
  }
}

TEST_F(CommandLineTest, ShortFormsOfHelpAndVersionAndTheyWinOverLaterOptions) {
  e2e::HostDir host;
  WriteStore(host);
  const auto bytes = host.Snapshot();
  // The texts printed by the long options are the reference; their wording is not checked here.
  const std::string help = e2e::RunProgramIn(host.Store(), {"--help"}).Stdout;
  const std::string version = e2e::RunProgramIn(host.Store(), {"--version"}).Stdout;
  // Help and version take effect as soon as they are reached, so "--bogus" and "stray" are never
  // refused. In the reverse order the bad argument wins, as "--summary --x --help" shows above.
  // "-nh" bundles -n with -h.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-h"}, help},
      {{"-nh"}, help},
      {{"--help", "--bogus"}, help},
      {{"-V"}, version},
      {{"-v", "--version", "stray"}, version},
  };
  for (const auto& [args, expected] : cases) {
    e2e::ProgramRun run = e2e::RunProgramIn(host.Store(), args);
    EXPECT_EQ(run.ExitCode, 0) << args[0];
    EXPECT_EQ(run.Stdout, expected) << args[0];
    EXPECT_EQ(run.Stderr, "") << args[0];
  }
  // Covers the two reference runs and all the cases: not one of them may sweep the store it was
  // started in.
  EXPECT_EQ(host.Snapshot(), bytes);
}

}  // namespace
