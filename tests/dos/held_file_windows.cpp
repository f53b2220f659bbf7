// A file that another program holds open on Windows, sharing less than the emulated DOS asks
// for: the DOS call fails with access denied, holds nothing of the host's, and leaves the
// file's bytes as they were; once the other program lets go the same call works.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/dos/emulated_dos.h"
#include "testkit/test_environment.h"
#include "tests/dos/dos_calls.h"

using namespace offsweep;

namespace {

// The file at `path` held open for reading and writing by "another program" (a handle of the
// test's own, which the emulated DOS knows nothing of), with `share` as its share mode.
class HeldFile {
 public:
  HeldFile(const std::string& path, DWORD share)
      : handle_(CreateFileW(std::filesystem::path(path).wstring().c_str(),
                            GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldFile() { Release(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool Held() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Release() {
    if (Held()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

class HeldFileTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteHostText(env.Path("FILE.DAT"), "0123456789"); }

  testkit::TestEnvironment env;
};

TEST_F(HeldFileTest, AnOpenThatTheHolderDoesNotShareIsAccessDenied) {
  struct Case {
    const char* Title;
    DWORD Share;
    uint8_t AccessMode;  // 0 read, 1 write, 2 read and write
    bool Opens;
  };
  const Case cases[] = {
      {"shared with nobody, opened to read", 0, 0, false},
      {"shared with nobody, opened to write", 0, 1, false},
      {"shared with nobody, opened to read and write", 0, 2, false},
      {"shared with readers, opened to read", FILE_SHARE_READ, 0, true},
      {"shared with readers, opened to read and write", FILE_SHARE_READ, 2, false},
      {"shared with writers, opened to read", FILE_SHARE_WRITE, 0, false},
      {"shared with writers, opened to write", FILE_SHARE_WRITE, 1, true},
      {"shared with both, opened to read and write", FILE_SHARE_READ | FILE_SHARE_WRITE, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Title);
    const int descriptors = testkit::HostDescriptorCount();
    {
      HeldFile other(env.Path("FILE.DAT"), c.Share);
      ASSERT_TRUE(other.Held());
      const int withHolder = testkit::HostDescriptorCount();
      const DosAnswer opened = DosOpen("FILE.DAT", c.AccessMode);
      EXPECT_EQ(!opened.Failed, c.Opens) << opened.Value;
      if (opened.Failed) {
        EXPECT_EQ(opened.Value, 5u) << "access denied";
        EXPECT_EQ(testkit::HostDescriptorCount(), withHolder);
        EXPECT_EQ(OpenDosHandleCount(), 0);
      } else {
        if (c.AccessMode != 1) {
          EXPECT_EQ(DosReadText(static_cast<uint16_t>(opened.Value), 4), "0123");
        }
        EXPECT_FALSE(DosClose(static_cast<uint16_t>(opened.Value)).Failed);
      }
    }
    EXPECT_EQ(testkit::HostDescriptorCount(), descriptors);
    EXPECT_EQ(HostText(env.Path("FILE.DAT")), "0123456789");
  }
}

TEST_F(HeldFileTest, CreatingOrDeletingAFileHeldWithoutSharingIsAccessDeniedUntilItIsLetGo) {
  HeldFile other(env.Path("FILE.DAT"), 0);
  ASSERT_TRUE(other.Held());
  const DosAnswer created = DosCreate("FILE.DAT");
  EXPECT_TRUE(created.Failed);
  EXPECT_EQ(created.Value, 5u);
  const DosAnswer deleted = DosDelete("FILE.DAT");
  EXPECT_TRUE(deleted.Failed);
  EXPECT_EQ(deleted.Value, 5u);
  EXPECT_EQ(OpenDosHandleCount(), 0);

  other.Release();
  EXPECT_EQ(HostText(env.Path("FILE.DAT")), "0123456789");
  const DosAnswer opened = DosOpen("FILE.DAT", 2);
  ASSERT_FALSE(opened.Failed) << opened.Value;
  EXPECT_EQ(DosReadText(static_cast<uint16_t>(opened.Value), 10), "0123456789");
  EXPECT_FALSE(DosClose(static_cast<uint16_t>(opened.Value)).Failed);
  EXPECT_FALSE(DosDelete("FILE.DAT").Failed);
  EXPECT_FALSE(std::filesystem::exists(env.Path("FILE.DAT")));
}

}  // namespace
