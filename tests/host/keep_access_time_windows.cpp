// The open that keeps a file's access time on Windows: a handle that may set the file's times
// (FILE_WRITE_ATTRIBUTES) and is told to leave the access time alone. It must still read, even
// a file with the read-only attribute, and change neither the file's bytes nor its write
// time; a name that is not there stays "no such file", so that the caller does not take it
// for a refusal of the time and open again.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/host_calls.h"
#include "testkit/test_environment.h"

using namespace offsweep;

namespace {

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string TextOf(const std::string& path) {
  const std::vector<uint8_t> bytes = testkit::ReadHostFile(path);
  return std::string(bytes.begin(), bytes.end());
}

FILETIME WriteTimeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  EXPECT_TRUE(GetFileAttributesExW(std::filesystem::path(path).wstring().c_str(),
                                   GetFileExInfoStandard, &data));
  return data.ftLastWriteTime;
}

TEST(KeepAccessTimeTest, OpensForReadingAndSetsNoOtherTime) {
  testkit::TestEnvironment env;
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only attribute" : "plain file");
    const std::string path = env.Path(readOnly ? "RO.DAT" : "FILE.DAT");
    WriteText(path, "0123456789");
    const std::wstring wide = std::filesystem::path(path).wstring();
    if (readOnly) {
      ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    const FILETIME written = WriteTimeOf(path);

    const int fd = SystemOpen(path.c_str(), HostOpenRead | HostOpenKeepAccessTime);
    ASSERT_GE(fd, 0) << "errno " << errno;
    char bytes[4] = {};
    EXPECT_EQ(SystemPread(fd, bytes, sizeof bytes, 3), 4);
    EXPECT_EQ(std::string(bytes, sizeof bytes), "3456");
    EXPECT_EQ(SystemPwrite(fd, "x", 1, 0), -1) << "a handle to keep the time must not write";
    EXPECT_EQ(SystemClose(fd), 0);

    const FILETIME after = WriteTimeOf(path);
    EXPECT_EQ(after.dwLowDateTime, written.dwLowDateTime);
    EXPECT_EQ(after.dwHighDateTime, written.dwHighDateTime);
    if (readOnly) {
      ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL));
    }
    EXPECT_EQ(TextOf(path), "0123456789");
  }
  errno = 0;
  EXPECT_EQ(SystemOpen(env.Path("NONE.DAT").c_str(), HostOpenRead | HostOpenKeepAccessTime), -1);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
