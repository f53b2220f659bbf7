// Name lookup of the emulated DOS: separators, case, exact matches, creation, drive prefixes,
// "..", unterminated names and devices.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

#include "platform/dos/emulated_dos.h"
#include "testkit/test_environment.h"
#include "tests/dos/dos_calls.h"

using namespace offsweep;

namespace {

namespace fs = std::filesystem;

// Builds a small directory tree on the host and gives the emulated DOS names to resolve in it,
// comparing either what was found or the error. Names are relative to the environment's directory,
// which holds ALLFILES.DAT and Sub. The tests tell two failures apart: error 2 when only the last
// component is missing, error 3 when the path leading to it cannot be followed or the name is
// malformed. OpenAndRead folds open, read and close into one string, so that a table can list
// contents and errors side by side.
class DosNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(env.Path("Sub"));
    WriteHostText(env.Path("ALLFILES.DAT"), "data");
    WriteHostText(env.Path("Sub/INNER.DAT"), "inner");
    // Placed one level above the working directory, so that only a name going through \"..\"
    // reaches it.
    WriteHostText(env.Dir() + "/../FILEAREA.DAT", "areas");
  }

  // What the file opened by `name` holds, or the DOS error of the open.
  std::string OpenAndRead(const std::string& name) {
    const DosAnswer opened = DosOpen(name, 0);
    if (opened.Failed) return "error " + std::to_string(opened.Value);
    const auto handle = static_cast<uint16_t>(opened.Value);
    // The limit of 100 bytes is well above the longest text written here, so one read returns the
    // whole file.
    std::string text = DosReadText(handle, 100);
    EXPECT_FALSE(DosClose(handle).Failed);
    return text;
  }

  testkit::TestEnvironment env;
};

TEST_F(DosNamesTest, LooksComponentsUpWithoutRegardToCaseAcrossEitherSeparator) {
  struct Case {
    const char* name;
    const char* expected;
  };
  // Error 3 covers a missing directory, a file in a directory's place, a drive prefix, an empty
  // component, a wildcard and the empty name. MISSING.DAT gives 2 because its directory exists.
  const Case cases[] = {
      {"ALLFILES.DAT", "data"},
      {"allfiles.dat", "data"},
      {"AllFiles.Dat", "data"},
      {"sub\\inner.dat", "inner"},
      {"SUB/Inner.Dat", "inner"},
      {".\\Sub\\.\\INNER.DAT", "inner"},
      {"..\\Filearea.dat", "areas"},
      {"Sub\\..\\ALLFILES.DAT", "data"},
      {"MISSING.DAT", "error 2"},
      {"NOWHERE\\INNER.DAT", "error 3"},
      {"ALLFILES.DAT\\INNER.DAT", "error 3"},  // a file used as a directory
      {"C:ALLFILES.DAT", "error 3"},
      {"C:\\ALLFILES.DAT", "error 3"},
      {"SUB\\\\INNER.DAT", "error 3"},
      {"SUB\\", "error 3"},
      {"*.DAT", "error 3"},
      {"", "error 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(OpenAndRead(c.name), c.expected) << c.name;
}

TEST_F(DosNamesTest, AnExactMatchWinsElseTheFirstMatchInByteOrder) {
  // Where the host ignores case, the three files below would be one and the test could not tell
  // them apart.
  if (const std::string why = testkit::CaseDistinctNamesUnavailableReason(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  // The upper-case name is written last, so taking the first file created would give a different
  // answer for \"aBc\".
  WriteHostText(env.Path("Abc"), "mixed");
  WriteHostText(env.Path("abc"), "lower");
  WriteHostText(env.Path("ABC"), "upper");
  // ABC comes first in byte order, yet the exact spelling is preferred.
  EXPECT_EQ(OpenAndRead("Abc"), "mixed");
  EXPECT_EQ(OpenAndRead("abc"), "lower");
  EXPECT_EQ(OpenAndRead("aBc"), "upper");  // 'A' (0x41) sorts before 'a' (0x61)
}

TEST_F(DosNamesTest, CreationUpperCasesTheLastComponentAndTruncatesAnExistingFile) {
  // Only the new file's name is upper-cased; \"sub\" is matched to the existing Sub, whose
  // spelling stays as it was.
  const DosAnswer created = DosCreate("sub\\newfile.dat");
  ASSERT_FALSE(created.Failed);
  EXPECT_FALSE(DosClose(static_cast<uint16_t>(created.Value)).Failed);
  // The names as the host spells them, which a host that ignores case in names still keeps.
  EXPECT_EQ(testkit::HostNamesIn(env.Path("Sub")),
            (std::set<std::string>{"INNER.DAT", "NEWFILE.DAT"}));

  const DosAnswer recreated = DosCreate("allfiles.dat");
  ASSERT_FALSE(recreated.Failed);
  EXPECT_FALSE(DosClose(static_cast<uint16_t>(recreated.Value)).Failed);
  EXPECT_EQ(HostText(env.Path("ALLFILES.DAT")), "");
  // Still two entries: the create reused the file it found instead of adding another.
  EXPECT_EQ(testkit::HostNamesIn(env.Dir()), (std::set<std::string>{"ALLFILES.DAT", "Sub"}));
}

TEST_F(DosNamesTest, NameCallsGiveTheirDosErrors) {
  struct Case {
    const char* what;
    DosAnswer answer;
    DosAnswer expected;
  };
  const Case cases[] = {
      {"attributes of a file", DosAttributes("allfiles.dat"), {false, 0x00}},
      {"attributes of a directory", DosAttributes("SUB"), {false, 0x10}},
      {"attributes of the parent", DosAttributes(".."), {false, 0x10}},
      {"attributes of a missing file", DosAttributes("NONE.DAT"), {true, 2}},
      {"attributes in a missing directory", DosAttributes("NONE\\X.DAT"), {true, 3}},
      {"create in a missing directory", DosCreate("NONE\\X.DAT"), {true, 3}},
      {"create over a directory", DosCreate("sub"), {true, 5}},
      {"open a directory for writing", DosOpen("Sub", 2), {true, 5}},
      {"open a directory for reading", DosOpen("Sub", 0), {true, 5}},
      {"delete a missing file", DosDelete("NONE.DAT"), {true, 2}},
      {"delete in a missing directory", DosDelete("NONE\\X.DAT"), {true, 3}},
      {"delete a directory", DosDelete("SUB"), {true, 5}},
      // A name that begins with a separator starts at the root; the root alone is a
      // directory, as DOS's is.
      {"attributes of the root", DosAttributes("\\"), {false, 0x10}},
      {"attributes of the root by a slash", DosAttributes("/"), {false, 0x10}},
      {"open the root", DosOpen("\\", 0), {true, 5}},
      {"create the root", DosCreate("/"), {true, 5}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.answer.Failed, c.expected.Failed) << c.what;
    EXPECT_EQ(c.answer.Value, c.expected.Value) << c.what;
  }
  EXPECT_EQ(OpenDosHandleCount(), 0);
  EXPECT_TRUE(fs::is_directory(env.Path("Sub")));
}

TEST_F(DosNamesTest, DeleteRemovesTheFileFoundWithoutRegardToCase) {
  EXPECT_FALSE(DosDelete("sub\\inner.dat").Failed);
  EXPECT_FALSE(fs::exists(env.Path("Sub/INNER.DAT")));
  EXPECT_TRUE(fs::exists(env.Path("ALLFILES.DAT")));
}

TEST_F(DosNamesTest, ANameIsReadOnlyUpToItsNulAndAtMost128Bytes) {
  // Exactly sized heap buffers, so that reading one byte too far is caught by the sanitizer.
  const std::string longest(127, 'A');
  // 127 letters and the NUL fill the buffer exactly, which makes this the longest name accepted.
  auto terminated = std::make_unique<char[]>(128);
  std::copy(longest.begin(), longest.end(), terminated.get());
  terminated[127] = '\0';
  Registers regs;
  ClearRegisters(regs);
  // The registers are set by hand so that the call gets this very buffer. AH selects the function,
  // here 43h with AL 0 to get attributes.
  regs.AX = 0x4300;
  regs.Pointer = terminated.get();
  // Error 2 rather than 3 shows that the name was accepted and merely not found.
  EXPECT_EQ(DosCall(regs).Value, 2u) << "a 127-byte name is looked up";

  auto unterminated = std::make_unique<char[]>(128);
  std::fill(unterminated.get(), unterminated.get() + 128, 'A');
  // Create, open for reading and writing, delete and get attributes each take a name, and each
  // must give up after 128 bytes without a NUL.
  for (int function : {0x3C00, 0x3D02, 0x4100, 0x4300}) {
    ClearRegisters(regs);
    regs.AX = static_cast<uint16_t>(function);
    regs.Pointer = unterminated.get();
    const DosAnswer answer = DosCall(regs);
    EXPECT_TRUE(answer.Failed);
    EXPECT_EQ(answer.Value, 3u) << std::hex << function;
  }

  // Clearing also drops the pointer left from the loop.
  ClearRegisters(regs);
  regs.AX = 0x3D00;  // no name at all
  EXPECT_EQ(DosCall(regs).Value, 3u);
  EXPECT_EQ(OpenDosHandleCount(), 0);
}

TEST_F(DosNamesTest, APresentDeviceOpensByNameInAnyCase) {
  EXPECT_TRUE(DosOpen("EMMXXXX0", 2).Failed);
  SetDosDevice("EMMXXXX0", true);
  const DosAnswer opened = DosOpen("emmxxxx0", 2);
  ASSERT_FALSE(opened.Failed);
  const auto handle = static_cast<uint16_t>(opened.Value);
  char buffer[4] = {1, 2, 3, 4};
  EXPECT_EQ(DosRead(handle, buffer, 4).Value, 0u);
  EXPECT_EQ(DosWrite(handle, buffer, 4).Value, 4u);
  EXPECT_FALSE(DosClose(handle).Failed);
  EXPECT_EQ(OpenDosHandleCount(), 0);
  EXPECT_FALSE(fs::exists(env.Path("EMMXXXX0")));
  // The name is the device's in any directory, and with any extension. The directory is one
  // of its own: the fixture's Sub holds a file, and is the same directory as SUB on a host
  // whose names ignore case.
  fs::create_directory(env.Path("DEVS"));
  for (const char* name : {"DEVS\\EMMXXXX0", "devs/emmxxxx0.sys", "DEVS\\Emmxxxx0."}) {
    const DosAnswer device = DosOpen(name, 2);
    ASSERT_FALSE(device.Failed) << name;
    EXPECT_EQ(DosWrite(static_cast<uint16_t>(device.Value), buffer, 4).Value, 4u) << name;
    EXPECT_FALSE(DosClose(static_cast<uint16_t>(device.Value)).Failed) << name;
  }
  EXPECT_TRUE(fs::is_empty(env.Path("DEVS")));
  EXPECT_EQ(GetDosCallCounts().HostWrites, 0u);

  SetDosDevice("EMMXXXX0", false);
  EXPECT_EQ(DosOpen("EMMXXXX0", 2).Value, 2u);
}

}  // namespace
