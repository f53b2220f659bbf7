// A store that does not open: standard output says so exactly as it always has, and one line
// on standard error names the file and the reason in a person's words. Nothing is changed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host_dir.h"
#include "testkit/filelist.h"
#include "testkit/store_writer.h"
#include "testkit/test_environment.h"

using namespace offsweep;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// An unprivileged user for the cases that need the host's permission checks, which do not
// hold for root; a test run by another user keeps its own.
constexpr uid_t Nobody = 65534;

// Each case lays this store afresh in its own directory, so the damage of one case cannot reach
// the next.
void WriteStore(const e2e::HostDir& host) {
  testkit::FileListOptions options;
  options.Seed = 9;
  options.EntryCount = 50;
  options.AreaCount = 3;
  testkit::WriteFileListStore(host.Store(), testkit::GenerateFileList(options));
}

// The patch edits the whole file in memory and the result replaces the file. Nothing checks
// offsets, so a patch may only touch bytes the file has: byte 20 needs at least 21 of them.
void PatchFile(const std::string& path, const std::function<void(Bytes&)>& patch) {
  Bytes bytes = testkit::ReadHostFile(path);
  patch(bytes);
  testkit::WriteHostFile(path, bytes);
}

// The top byte is shifted as unsigned, so a value of 0x80 or more there does not run into int's
// sign bit; the cast then gives the signed number. Bytes 73 02 00 00 (hex) give 627. The caller
// sees to it that four bytes follow `at`.
int32_t Le32(const Bytes& b, size_t at) {
  return static_cast<int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
                              (static_cast<uint32_t>(b[at + 3]) << 24));
}

TEST_F(OpenReasonsTest, EachKindOfUnopenableStoreIsExplainedOnStandardError) {
  // Reason is the end of the expected line, after "could not be opened: ". AsNobody is for a
  // refusal that root would not meet; the read-only cases go without it, so they must be refused
  // even when root runs the test.
  struct ReasonCase {
    std::string Title;
    std::function<void(const e2e::HostDir&)> Damage;
    std::string Reason;
    bool AsNobody = false;
  };
  const ReasonCase cases[] = {
      {"data file without write permission",
       [](const e2e::HostDir& h) { fs::permissions(h.StorePath("ALLFILES.DAT"), fs::perms(0444)); },
       "ALLFILES.DAT: read-only file"},
      {"index file without write permission",
       [](const e2e::HostDir& h) { fs::permissions(h.StorePath("ALLFILES.IX"), fs::perms(0444)); },
       "ALLFILES.IX: read-only file"},
      {"data file the user may not read",
       [](const e2e::HostDir& h) {
         // The other user must get through both directories, so that the refusal comes from the
         // data file's own mode.
         fs::permissions(h.Root(), fs::perms(0755));
         fs::permissions(h.Store(), fs::perms(0755));
         fs::permissions(h.StorePath("ALLFILES.DAT"), fs::perms::none);
       },
       "ALLFILES.DAT: permission denied", true},
      {"index marked invalid",
       [](const e2e::HostDir& h) {
         // The mark sits in the data file, the last byte of its header, yet the reason names the
         // index file.
         PatchFile(h.StorePath("ALLFILES.DAT"), [](Bytes& b) { b[20] = 1; });
       },
       "ALLFILES.IX: the index is marked invalid (byte 20 of ALLFILES.DAT's header is 1): an "
       "update of it was never finished"},
      {"record length below the header",
       [](const e2e::HostDir& h) {
         // The first 12 is the offset of the record length, the second the value put there.
         PatchFile(h.StorePath("ALLFILES.DAT"), [](Bytes& b) { testkit::PutLe32(b, 12, 12); });
       },
       "ALLFILES.DAT: the header's record length is 12, shorter than the 21-byte header itself"},
      {"eleven keys",
       [](const e2e::HostDir& h) {
         PatchFile(h.StorePath("ALLFILES.DAT"), [](Bytes& b) { b[16] = 11; });
       },
       "ALLFILES.DAT: the header's key count is 11, more than the 10 a store can have"},
      {"a page length that fits no key length",
       [](const e2e::HostDir& h) {
         PatchFile(h.StorePath("ALLFILES.IX"), [](Bytes& b) {
           // Offset 12 of a key's header holds its page length, and key 2's header starts that
           // many bytes into the file.
           const size_t keyTwo = static_cast<size_t>(Le32(b, 12));  // after key 1's column
           // A page takes 6 bytes and 62 items of key length + 9 bytes each: key length 1 gives 6
           // + 62 * 10 = 626, so 627 is one byte off.
           testkit::PutLe32(b, keyTwo + 12, 627);
         });
       },
       "ALLFILES.IX: the header of key 2 gives a page length of 627, which fits no key length"},
      {"empty data file",
       [](const e2e::HostDir& h) { testkit::WriteHostFile(h.StorePath("ALLFILES.DAT"), {}); },
       "ALLFILES.DAT: empty data file"},
      {"data file shorter than its header",
       [](const e2e::HostDir& h) { fs::resize_file(h.StorePath("ALLFILES.DAT"), 10); },
       "ALLFILES.DAT: 10 bytes, too short for the 21-byte header"},
      {"index file shorter than a key header",
       [](const e2e::HostDir& h) { fs::resize_file(h.StorePath("ALLFILES.IX"), 10); },
       "ALLFILES.IX: too short for the header of key 1"},
      {"index file that is a directory",
       [](const e2e::HostDir& h) {
         // The name has to exist still, or the run would report a missing file instead.
         fs::remove(h.StorePath("ALLFILES.IX"));
         fs::create_directory(h.StorePath("ALLFILES.IX"));
       },
       "ALLFILES.IX: not a regular file"},
      {"save file that is a directory",
       [](const e2e::HostDir& h) { fs::create_directory(h.StorePath("ALLFILES.DIA")); },
       "ALLFILES.DIA: not a regular file"},
  };
  std::string skipped;  // a case that needs another user who cannot start the program
  for (const ReasonCase& c : cases) {
    SCOPED_TRACE(c.Title);
    e2e::HostDir host;
    WriteStore(host);
    c.Damage(host);
    // Taken after the damage, so that later differences are the program's own.
    const e2e::HostPicture before = host.Picture();
    // Only root can start a program as another user; 0 leaves the run with the test's user.
    const uid_t uid = c.AsNobody && geteuid() == 0 ? Nobody : 0;
    if (uid > 0 && !e2e::ProgramRunnableBy(uid)) {
      skipped = c.Title + ": user " + std::to_string(uid) +
                " cannot start the program copied under " + fs::temp_directory_path().string() +
                " (or what it launches)";
      continue;
    }
    // Both runs use the same damaged store, which works because a refused open changes nothing.
    for (bool exitStatus : {false, true}) {
      std::vector<std::string> args;
      if (exitStatus) args.push_back("--exit-status");
      const e2e::ProgramRun run = e2e::RunProgramIn(host.Store(), args, uid);
      EXPECT_EQ(run.ExitCode, exitStatus ? 3 : 0);
      EXPECT_EQ(run.Stdout, "Files could not be opened. Program aborting. \n");
      EXPECT_EQ(run.Stderr, "offsweep: " + testkit::ShownPath(host.Store()) +
                                ": the store could not be opened: " + c.Reason + "\n");
    }
    // Access times are left out: finding the reason can take reading a header.
    EXPECT_EQ(host.ChangesSince(before, false), "");
  }
  // Skipping waits until the other cases have run; a failure among them still counts as a failure.
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

}  // namespace
