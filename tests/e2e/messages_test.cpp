// The program's messages for missing files and its two informational options, run as the
// host runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host_dir.h"
#include "testkit/store_writer.h"
#include "testkit/test_environment.h"

using namespace offsweep;

namespace {

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// any program starts.
void Touch(const std::string& path, const std::string& bytes = "x") {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(MessagesTest, TheFirstMissingFileIsNamedAndNothingElse) {
  struct MissingCase {
    bool AreaFile, DataFile, IndexFile;
    std::string Expected;
  };
  // The rows pin the order of the checks: area file, data file, index. With all three missing just
  // the first is named, and a missing data file is named whether or not the index exists.
  const MissingCase cases[] = {
      {false, false, false, "Your FILEAREA.DAT file must be in the parent dir"},
      {false, true, true, "Your FILEAREA.DAT file must be in the parent dir"},
      {true, false, false, "ALLFILES.DAT not found"},
      {true, false, true, "ALLFILES.DAT not found"},
      {true, true, false, "ALLFILES.IX not found"},
  };
  for (const MissingCase& c : cases) {
    e2e::HostDir host;
    if (c.AreaFile) Touch(host.RootPath("FILEAREA.DAT"));
    if (c.DataFile) Touch(host.StorePath("ALLFILES.DAT"));
    if (c.IndexFile) Touch(host.StorePath("ALLFILES.IX"));
    // Taken after the files are laid out; a file the run creates, removes or rewrites makes the
    // comparison below fail.
    const auto before = host.Snapshot();
    e2e::ProgramRun run = e2e::RunProgramIn(host.Store());
    EXPECT_EQ(run.ExitCode, 0) << c.Expected;
    EXPECT_EQ(run.Stdout, c.Expected + "\n");  // standard output is no terminal: a line end
    EXPECT_EQ(host.Snapshot(), before) << c.Expected;
  }
}

TEST_F(MessagesTest, HelpAndVersionTouchNoFile) {
  e2e::HostDir host;
  Touch(host.RootPath("FILEAREA.DAT"), "areas");
  Touch(host.StorePath("ALLFILES.DAT"), "data");
  Touch(host.StorePath("ALLFILES.IX"), "index");
  // One picture serves both runs, so a change made by either shows at the end.
  const auto before = host.Snapshot();

  e2e::ProgramRun version = e2e::RunProgramIn(host.Store(), {"--version"});
  EXPECT_EQ(version.ExitCode, 0);
  EXPECT_EQ(version.Stdout, "offsweep " OFFSWEEP_VERSION
                            "\nCopyright (C) 2026 the offsweep developers.\n"
                            "License MIT: <https://opensource.org/licenses/MIT>.\n"
                            "This is free software: you are free to change and redistribute it.\n"
                            "There is NO WARRANTY, to the extent permitted by law.\n");

  e2e::ProgramRun help = e2e::RunProgramIn(host.Store(), {"--help"});
  EXPECT_EQ(help.ExitCode, 0);
  // Just the start of the usage line is looked for, so the rest of the help can change freely,
  // unlike the version text above.
  EXPECT_NE(help.Stdout.find("Usage: offsweep"), std::string::npos) << help.Stdout;

  EXPECT_EQ(host.Snapshot(), before);
}

TEST_F(MessagesTest, AStoreThatNeverOpensEndsInItsMessage) {
  // A data file too short for its header, and an index that is a directory (which counts as
  // existing): every attempt fails, and the run gives up instead of trying for ever.
  for (bool indexIsDirectory : {false, true}) {
    e2e::HostDir host;
    Touch(host.RootPath("FILEAREA.DAT"), std::string(303, 'a'));
    if (indexIsDirectory) {
      // Here the data file is built from a filled-in header and the index is the obstacle; in the
      // other round the data file is five bytes long.
      testkit::DataFileHeader header;
      header.RecordLength = 2339;
      header.KeyCount = 2;
      testkit::WriteHostFile(host.StorePath("ALLFILES.DAT"), testkit::MakeDataFile(header));
      std::filesystem::create_directory(host.StorePath("ALLFILES.IX"));
    } else {
      Touch(host.StorePath("ALLFILES.DAT"), "short");
      Touch(host.StorePath("ALLFILES.IX"), "index");
    }
    const auto before = host.Snapshot();
    // Returns once the program has ended, so a program that kept trying would hang the test here
    // instead of failing an expectation.
    e2e::ProgramRun run = e2e::RunProgramIn(host.Store());
    EXPECT_EQ(run.ExitCode, 0);
    // The space before the line end is part of the message.
    EXPECT_EQ(run.Stdout, "Files could not be opened. Program aborting. \n");
    // Snapshot holds regular files, so the index directory itself is not part of this comparison.
    EXPECT_EQ(host.Snapshot(), before);
  }
}

}  // namespace
