// A name that is a regular file when the emulated DOS looks at it, and something else by the
// time the host opens it (another program put a directory in its place meanwhile): the open
// is refused as access denied and the host descriptor it got is closed. Only a POSIX host
// opens a directory as a file at all.
#include <gtest/gtest.h>

#include <string>

#include "platform/dos/emulated_dos.h"
#include "platform/host/host_calls.h"
#include "testkit/test_environment.h"
#include "tests/dos/dos_calls.h"

using namespace offsweep;

namespace {

std::string SwappedIn;  // what the replaced open opens in place of the name asked for

int OpenSwapped(const char*, uint32_t flags) { return SystemOpen(SwappedIn.c_str(), flags); }

TEST(SwappedEntryTest, ANameThatIsNoRegularFileOnceOpenedIsRefused) {
  testkit::TestEnvironment env;
  WriteHostText(env.Path("FILE.DAT"), "0123456789");
  SwappedIn = env.Dir();
  HostCallTable calls = SystemCallTable;
  calls.Open = OpenSwapped;
  const int descriptors = testkit::HostDescriptorCount();
  SetHostCalls(calls);
  const DosAnswer opened = DosOpen("FILE.DAT", 0);
  ResetHostCalls();
  EXPECT_TRUE(opened.Failed);
  EXPECT_EQ(opened.Value, 5u);
  EXPECT_EQ(OpenDosHandleCount(), 0);
  EXPECT_EQ(testkit::HostDescriptorCount(), descriptors);
  EXPECT_EQ(HostText(env.Path("FILE.DAT")), "0123456789");
}

}  // namespace
