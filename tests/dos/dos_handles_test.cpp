// The handle table: the standard devices, the lowest free handle from 5, the handle limit,
// invalid handles and access modes.
#include <gtest/gtest.h>

#include "platform/dos/dos_state.h"
#include "platform/dos/emulated_dos.h"
#include "testkit/test_environment.h"
#include "tests/dos/dos_calls.h"

using namespace offsweep;

namespace {

// Opens, duplicates and closes handles, and checks the numbers given out, the open count and the
// errors: 4 when no handle is free, 5 for refused access, 6 for an invalid handle, 12 for a bad
// access code. Closing a file's handle frees its number for the next open. Duplicates share one
// host descriptor, which goes when the last of them closes. The open count leaves out the five
// standard devices.
class DosHandlesTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteHostText(env.Path("FILE.DAT"), "0123456789"); }

  // Mode 2 opens for reading and writing. On failure the error code is returned as if it were a
  // handle, after the test has been marked failed.
  uint16_t OpenOrFail(uint8_t mode = 2) {
    const DosAnswer opened = DosOpen("FILE.DAT", mode);
    EXPECT_FALSE(opened.Failed) << opened.Value;
    return static_cast<uint16_t>(opened.Value);
  }

  testkit::TestEnvironment env;
};

TEST_F(DosHandlesTest, FilesTakeTheLowestFreeHandleFromFiveUpToTheLimit) {
  // A limit of 8 allows numbers 0 to 7; the devices hold 0 to 4, which leaves 5, 6 and 7 for
  // files.
  SetDosHandleLimit(8);
  EXPECT_EQ(OpenOrFail(), 5);
  EXPECT_EQ(OpenOrFail(), 6);
  EXPECT_EQ(DosDuplicate(5).Value, 7u);
  EXPECT_EQ(OpenDosHandleCount(), 3);

  const DosAnswer full = DosOpen("FILE.DAT", 0);
  EXPECT_TRUE(full.Failed);
  EXPECT_EQ(full.Value, 4u);
  EXPECT_EQ(DosCreate("NEW.DAT").Value, 4u);
  EXPECT_EQ(DosDuplicate(5).Value, 4u);
  EXPECT_EQ(OpenDosHandleCount(), 3);

  EXPECT_FALSE(DosClose(6).Failed);
  // 6 is the only gap, as 5 and 7 are still open.
  EXPECT_EQ(OpenOrFail(), 6);
  EXPECT_FALSE(DosClose(5).Failed);
  EXPECT_FALSE(DosClose(6).Failed);
  EXPECT_FALSE(DosClose(7).Failed);
  EXPECT_EQ(OpenDosHandleCount(), 0);
}

TEST_F(DosHandlesTest, ClosedOrNeverOpenedHandlesAreInvalid) {
  const uint16_t handle = OpenOrFail();
  EXPECT_FALSE(DosClose(handle).Failed);
  char byte = 0;
  // A braced list is evaluated in order and nothing in it opens a file, so the closed number stays
  // unused throughout.
  const DosAnswer answers[] = {
      DosClose(handle),
      DosRead(handle, &byte, 1),
      DosWrite(handle, &byte, 1),
      DosSeek(handle, 0, 0),
      DosDuplicate(handle),
      DosCommit(handle),
      DosClose(19),
      DosRead(300, &byte, 1),
      DosClose(0xFFFF),
      // The first number past the table, with every function that takes a handle.
      DosClose(MaxHandleLimit),
      DosRead(MaxHandleLimit, &byte, 1),
      DosWrite(MaxHandleLimit, &byte, 1),
      DosSeek(MaxHandleLimit, 0, 0),
      DosDuplicate(MaxHandleLimit),
      DosCommit(MaxHandleLimit),
  };
  for (const DosAnswer& answer : answers) {
    EXPECT_TRUE(answer.Failed);
    EXPECT_EQ(answer.Value, 6u);
  }
}

TEST_F(DosHandlesTest, StandardDevicesReadNothingTakeWritesAndStayAfterClose) {
  char buffer[8] = {};
  for (uint16_t handle = 0; handle < 5; ++handle) {
    EXPECT_EQ(DosRead(handle, buffer, 8).Value, 0u) << handle;
    EXPECT_EQ(DosWrite(handle, "abc", 3).Value, 3u) << handle;
    // Closed twice on purpose: a device handle is still valid after its close, where a file's
    // would answer error 6.
    EXPECT_FALSE(DosClose(handle).Failed) << handle;
    EXPECT_FALSE(DosClose(handle).Failed) << handle;
  }
  // Closing them frees no number below 5 for files.
  EXPECT_EQ(OpenOrFail(), 5);
  const DosAnswer duplicate = DosDuplicate(1);
  ASSERT_FALSE(duplicate.Failed);
  EXPECT_EQ(DosWrite(static_cast<uint16_t>(duplicate.Value), "x", 1).Value, 1u);
  EXPECT_FALSE(DosClose(static_cast<uint16_t>(duplicate.Value)).Failed);
  // Writes to the devices and to the duplicate are accepted without a host write.
  EXPECT_EQ(GetDosCallCounts().HostWrites, 0u);
}

TEST_F(DosHandlesTest, AccessModesAreEnforced) {
  const uint16_t reader = OpenOrFail(0);
  const uint16_t writer = OpenOrFail(1);
  char byte = 'x';
  EXPECT_EQ(DosWrite(reader, &byte, 1).Value, 5u);
  // A write of zero bytes sets the file's length, so it needs write access like any other.
  EXPECT_EQ(DosWrite(reader, &byte, 0).Value, 5u) << "no truncation through a read-only handle";
  EXPECT_EQ(DosRead(writer, &byte, 1).Value, 5u);
  EXPECT_EQ(HostText(env.Path("FILE.DAT")), "0123456789");

  // Sharing and inheritance bits are ignored; a bad access code is error 12.
  const DosAnswer shared = DosOpen("FILE.DAT", 0x42);
  EXPECT_FALSE(shared.Failed);
  // The access code is the low three bits: 0x43 gives 3 and is refused, while 0x42 above gives 2
  // and opens.
  for (int mode : {3, 4, 7, 0x43}) {
    const DosAnswer answer = DosOpen("FILE.DAT", static_cast<uint8_t>(mode));
    EXPECT_TRUE(answer.Failed);
    EXPECT_EQ(answer.Value, 12u) << mode;
  }
  // The reader, the writer and the shared open; the four refused modes took no handle.
  EXPECT_EQ(OpenDosHandleCount(), 3);
}

TEST_F(DosHandlesTest, ReadOnlyFilesOpenForReadingOnlyAndCannotBeDeleted) {
  // Attribute 0x01 marks the file read-only.
  const DosAnswer created = DosCreate("LOCKED.DAT", 0x01);
  ASSERT_FALSE(created.Failed);
  // The new handle itself may write, as on DOS.
  EXPECT_EQ(DosWriteText(static_cast<uint16_t>(created.Value), "kept").Value, 4u);
  EXPECT_FALSE(DosClose(static_cast<uint16_t>(created.Value)).Failed);

  EXPECT_EQ(DosAttributes("locked.dat").Value, 0x01u);
  EXPECT_EQ(DosOpen("LOCKED.DAT", 2).Value, 5u);
  // Creating over an existing file would empty it, so the read-only attribute blocks that as well.
  EXPECT_EQ(DosCreate("LOCKED.DAT").Value, 5u);
  EXPECT_EQ(DosDelete("LOCKED.DAT").Value, 5u);
  EXPECT_FALSE(DosOpen("LOCKED.DAT", 0).Failed);
  EXPECT_EQ(HostText(env.Path("LOCKED.DAT")), "kept");
}

TEST_F(DosHandlesTest, NoHostDescriptorOutlivesTheLastHandleOfItsFile) {
  // Taken as a baseline, since the test process has descriptors of its own.
  const int before = testkit::HostDescriptorCount();
  const uint16_t first = OpenOrFail();
  const auto copy = static_cast<uint16_t>(DosDuplicate(first).Value);
  OpenOrFail(0);
  EXPECT_EQ(testkit::HostDescriptorCount(), before + 2) << "a duplicate shares its descriptor";
  EXPECT_FALSE(DosClose(first).Failed);
  EXPECT_EQ(testkit::HostDescriptorCount(), before + 2);
  EXPECT_FALSE(DosClose(copy).Failed);
  // The copy was the last user of the first descriptor; the separate read-only open still holds
  // the other.
  EXPECT_EQ(testkit::HostDescriptorCount(), before + 1);
  ResetEmulatedDos();
  EXPECT_EQ(testkit::HostDescriptorCount(), before);
}

TEST_F(DosHandlesTest, ResetClosesEveryFileAndRestoresTheLimit) {
  // Leaves room for a single file, handle 5, so the fifteen opens below show that the reset lifted
  // the limit.
  SetDosHandleLimit(6);
  OpenOrFail();
  ResetEmulatedDos();
  // Set again after the reset, so that the opens below find FILE.DAT by its bare name.
  SetDosCurrentDirectory(env.Dir());
  EXPECT_EQ(OpenDosHandleCount(), 0);
  // Handles 5 to 19 fill the restored limit of 20, and the next open gets error 4.
  for (uint16_t expected = 5; expected < 20; ++expected) EXPECT_EQ(OpenOrFail(), expected);
  EXPECT_EQ(DosOpen("FILE.DAT", 0).Value, 4u);
}

}  // namespace
