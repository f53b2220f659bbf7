// Entering a directory by its UTF-8 name, as -C does, and the reason when it cannot be
// entered.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host/host_files.h"
#include "testkit/test_environment.h"

namespace fs = std::filesystem;
using namespace offsweep;

namespace {

// Puts the process's working directory back when the test ends.
class WorkingDirectoryKept {
 public:
  WorkingDirectoryKept() : kept_(fs::current_path()) {}
  ~WorkingDirectoryKept() { fs::current_path(kept_); }
  // A copy would put the directory back a second time, at the end of its own life, perhaps in the
  // middle of a test.
  WorkingDirectoryKept(const WorkingDirectoryKept&) = delete;
  WorkingDirectoryKept& operator=(const WorkingDirectoryKept&) = delete;

 private:
  fs::path kept_;
};

// In C++20 u8string gives char8_t elements, which do not convert to std::string, so the bytes are
// copied one by one and stay the same UTF-8.
std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

TEST(HostDirectoryTest, ADirectoryIsEnteredByItsUtf8Name) {
  testkit::TestEnvironment env;
  // Declared after env and so destroyed before it: the process has left the test directory by the
  // time env is torn down.
  WorkingDirectoryKept kept;
  const fs::path base = fs::path(env.Dir());
  const struct {
    const char* Title;
    fs::path Name;
  } cases[] = {
      {"plain", fs::path(u8"FILES")},
      {"with a space", fs::path(u8"file area")},
      {"accented", fs::path(u8"Dateibereich-\u00FC")},
      {"box drawing", fs::path(u8"\u2554\u2550\u2557")},
  };
  for (const auto& c : cases) {
    const fs::path dir = base / c.Name;
    fs::create_directory(dir);
    EXPECT_EQ(EnterDirectory(Utf8(dir)), 0) << c.Title;
    // The comparison asks whether both paths lead to the same directory, so a different spelling,
    // such as one through a symbolic link, does not fail the test.
    EXPECT_TRUE(fs::equivalent(fs::current_path(), dir)) << c.Title;
    // The relative name has to be resolved from base. From inside dir it would be looked for one
    // level too deep.
    fs::current_path(base);
    EXPECT_EQ(EnterDirectory(Utf8(c.Name)), 0) << c.Title << ", relative";
    EXPECT_TRUE(fs::equivalent(fs::current_path(), dir)) << c.Title << ", relative";
    fs::current_path(base);
  }
}

TEST(HostDirectoryTest, WhatCannotBeEnteredLeavesTheWorkingDirectoryAndSaysWhy) {
  testkit::TestEnvironment env;
  WorkingDirectoryKept kept;
  const fs::path base = fs::path(env.Dir());
  // The temporary stream closes at the end of this statement, so the file is complete on disk
  // before any case tries to enter it.
  std::ofstream(base / "FILE.DAT") << "x";
  fs::current_path(base);
  const struct {
    const char* Title;
    std::string Path;
    int Error;  // 0: any error
  } cases[] = {
      {"missing", "NOSUCHDIR", ENOENT},
      {"missing on the way", "NOSUCHDIR/DEEPER", ENOENT},
      {"empty", "", ENOENT},
      {"a file", "FILE.DAT", 0},
  };
  for (const auto& c : cases) {
    const int error = EnterDirectory(c.Path);
    if (c.Error != 0) {
      EXPECT_EQ(error, c.Error) << c.Title;
    } else {
      EXPECT_NE(error, 0) << c.Title;
    }
    // Checked after each refusal, so that a failed attempt cannot move the process and spoil the
    // relative paths of the cases that follow.
    EXPECT_TRUE(fs::equivalent(fs::current_path(), base)) << c.Title;
  }
}

}  // namespace
