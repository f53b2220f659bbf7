// Runs a built program of the project as a subprocess in a directory, with its standard
// output and standard error captured, and takes what a run may not change: every file's bytes
// and its modification and change times.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "testkit/forked_runs.h"

namespace toolstest {

struct ToolRun {
  int ExitCode = -1;  // -1 when the program did not exit normally
  std::string Stdout;
  std::string Stderr;
};

// Runs `program` with `args` in `dir`, standard input from /dev/null.
ToolRun RunIn(const std::string& program, const std::string& dir,
              const std::vector<std::string>& args);
// offsweep-store with `args` in `dir`.
ToolRun RunStoreTool(const std::string& dir, const std::vector<std::string>& args);

struct FileState {
  std::vector<unsigned char> Bytes;
  long long ModifiedNs = 0;
  long long ChangedNs = 0;
  bool operator==(const FileState&) const = default;
};
// Every regular file below `root` (relative path -> state).
std::map<std::string, FileState> FileStates(const std::string& root);

// Tests that run the store tool in a child process skip, with the reason, where no forked
// child can run (a cross build's suite under its emulator).
class StoreToolInChildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = testkit::ForkUnavailableReason(); !why.empty()) GTEST_SKIP() << why;
  }
};

}  // namespace toolstest
