// offsweep-demo on a directory that already holds a host's files: refused with every byte
// kept unless --force is given; and an entry count whose data file a store could not address.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testkit/filelist.h"
#include "testkit/test_environment.h"
#include "tool_run.h"

namespace toolstest {
namespace {

using DemoToolTest = StoreToolInChildTest;

// A relative directory among the arguments is resolved against `dir`, so "host" means dir/host.
ToolRun RunDemo(const std::string& dir, const std::vector<std::string>& args) {
  return RunIn(OFFSWEEP_DEMO_BINARY, dir, args);
}

// The parent is made first because an ofstream does not create directories and would fail
// silently. The temporary stream closes at the end of its statement, so the bytes are written out
// before the tool runs.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(DemoToolTest, ADirectoryHoldingAStoreOrAreaFileIsRefusedUnchanged) {
  // One file at a time in a fresh environment, so each must cause the refusal by itself.
  for (const char* existing :
       {"STORE/ALLFILES.DAT", "STORE/ALLFILES.IX", "STORE/ALLFILES.DIA", "FILEAREA.DAT"}) {
    SCOPED_TRACE(existing);
    testkit::TestEnvironment env;
    const std::filesystem::path host = std::filesystem::path(env.Dir()) / "host";
    WriteFile(host / existing, "a host's own bytes");
    const auto before = FileStates(host.string());
    const ToolRun run = RunDemo(env.Dir(), {"--entries", "10", "host"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Stdout, "");
    // The message names the path as it was given, relative: "host/FILEAREA.DAT", not the full
    // path.
    EXPECT_EQ(run.Stderr, "offsweep-demo: " + (std::filesystem::path("host") / existing).string() +
                              " already exists; nothing was written (give another directory, "
                              "or --force to replace the store there)\n");
    EXPECT_EQ(FileStates(host.string()), before);
  }
}

TEST_F(DemoToolTest, ForceReplacesTheStoreAndDropsAnOldSaveFile) {
  testkit::TestEnvironment env;
  const std::filesystem::path host = std::filesystem::path(env.Dir()) / "host";
  // Makes a real store of 20 entries for --force to replace.
  ASSERT_EQ(RunDemo(env.Dir(), {"--entries", "20", "host"}).ExitCode, 0);
  WriteFile(host / "STORE/ALLFILES.DIA", std::string(40, 'x'));
  const ToolRun run = RunDemo(env.Dir(), {"--force", "--entries", "10", "host"});
  EXPECT_EQ(run.ExitCode, 0) << run.Stderr;
  EXPECT_FALSE(std::filesystem::exists(host / "STORE/ALLFILES.DIA"));
  // The header record and 10 entries; the first store would have left 21 records.
  EXPECT_EQ(std::filesystem::file_size(host / "STORE/ALLFILES.DAT"),
            11u * testkit::FileListRecordLength);
}

TEST_F(DemoToolTest, TheEntryCountStopsAtTheLastAddressablePosition) {
  testkit::TestEnvironment env;
  // 918119 entries and the header record end at byte 2147482680, the last count whose data
  // file every signed 32-bit position reaches.
  const ToolRun help = RunDemo(env.Dir(), {"--help"});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_NE(help.Stdout.find("1 to 918119"), std::string::npos) << help.Stdout;
  // One entry above the limit would end the file at 918121 * 2339 = 2147485019, past 2147483647.
  // The last count exceeds even 64 bits and must be refused, not wrapped into range.
  for (const char* count : {"918120", "1000000", "0", "99999999999999999999"}) {
    SCOPED_TRACE(count);
    const ToolRun run = RunDemo(env.Dir(), {"--entries", count, "big"});
    // A bad count is a usage error and exits with 2, while an occupied directory exits with 1.
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_NE(run.Stderr.find("--entries takes a count from 1 to 918119"), std::string::npos)
        << run.Stderr;
    // The count is refused before the target directory is created.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(env.Dir()) / "big"));
  }
}

}  // namespace
}  // namespace toolstest
