// The summary (--summary, and the dry run's) against a store whose counts are known, the exit
// codes of --exit-status for each way a run can end, and the lock that keeps a second run off
// a store.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "expected_output.h"
#include "host_dir.h"
#include "run_fixtures.h"
#include "testkit/filelist.h"
#include "testkit/store_writer.h"
#include "testkit/test_environment.h"

using namespace offsweep;

namespace {

using Bytes = std::vector<uint8_t>;
using testkit::FileEntry;
using testkit::MakeFileEntry;

// Twelve characters, compared byte for byte with what the program writes: after 48 characters of
// description they end at 60.
const std::string Mark = "< OFFFLINE >";

// Seven entries walked: four newly marked, one marked already, one repeat passed over, areas
// 1 to 3; the seventh's record says area 1, so the walk ends after it and never reaches the
// eighth.
std::vector<FileEntry> KnownEntries() {
  // The arguments are record number, name, area, flags and description. Flag 0x40 asks for the
  // mark, and 0xFFFF includes it. Entry 2 lacks it and counts as walked only; entry 3 has it but
  // repeats the name before it, so it is passed over. That gives 4 marked + 1 marked already + 1
  // repeat + 1 without the flag = 7.
  std::vector<FileEntry> entries = {
      MakeFileEntry(1, "A.ZIP", 1, 0x40, "alpha"),
      MakeFileEntry(2, "B.ZIP", 1, 0x00, "beta"),
      MakeFileEntry(3, "B.ZIP", 1, 0x40, "beta again"),
      MakeFileEntry(4, "C.ZIP", 2, 0x40, std::string(48, 'c') + Mark),
      MakeFileEntry(5, "D.ZIP", 2, 0xFFFF, "delta"),
      MakeFileEntry(6, "E.ZIP", 3, 0x40, ""),
      MakeFileEntry(7, "F.ZIP", 3, 0x40, "f"),
      MakeFileEntry(8, "G.ZIP", 4, 0x40, "never reached"),
  };
  // Only the area inside the record changes, at offset 143. The entry's own area stays 3, so the
  // index still files it seventh, and the walk meets 1 after 3 there.
  testkit::PutLe16(entries[6].Record, 143, 1);
  return entries;
}

// The dry run and the sweep must both give this text. The seventh entry is still marked before the
// walk ends, and its fall back to area 1 adds no fourth area.
const std::string KnownSummary =
    "Entries walked:       7\n"
    "Newly marked:         4\n"
    "Already marked:       1\n"
    "Repeats passed over:  1\n"
    "Areas seen:           3\n"
    "Walk ended:           area fell back after entry \"F.ZIP\" (record 7)\n";

// Pads to 48 characters before the mark: "alpha" gets 43 spaces. A longer description would make
// the unsigned subtraction wrap to a huge count and the string constructor throw.
std::string Marked(const std::string& description) {
  return description + std::string(48 - description.size(), ' ') + Mark;
}

// Record numbers start at 1 and the header takes the place of record 0, so record n begins n
// record lengths into the file. The record must lie wholly within `data`.
Bytes RecordOf(const Bytes& data, int32_t recNo) {
  const auto at = data.begin() + recNo * testkit::FileListRecordLength;
  return Bytes(at, at + testkit::FileListRecordLength);
}

// The order of the runs matters: the dry runs need the store unmarked and must leave it so for the
// sweep, and the last run counts the marks the sweep made.
TEST_F(SummaryTest, CountsOfAKnownStoreInTheDryRunAndAfterTheSweep) {
  const std::vector<FileEntry> entries = KnownEntries();
  e2e::HostDir host;
  testkit::WriteFileListStore(host.Store(), entries);

  const e2e::ProgramRun dry = e2e::RunProgramIn(host.Store(), {"-n"});
  EXPECT_EQ(dry.ExitCode, 0);
  // The number in brackets is the area in the record, so F.ZIP shows 1 although it is filed under
  // 3. Entries that would not be newly marked get no line.
  EXPECT_EQ(dry.Stdout, "[  1] \"A.ZIP\" \"alpha\" -> \"" + Marked("alpha") + "\"\n" +
                            "[  2] \"D.ZIP\" \"delta\" -> \"" + Marked("delta") + "\"\n" +
                            "[  3] \"E.ZIP\" \"\" -> \"" + Marked("") + "\"\n" +
                            "[  1] \"F.ZIP\" \"f\" -> \"" + Marked("f") + "\"\n" +
                            "Dry run: nothing was changed. A sweep would give:\n" + KnownSummary);
  EXPECT_EQ(dry.Stderr, "");

  // -q silences the listing, not the summary asked for.
  const e2e::ProgramRun quiet = e2e::RunProgramIn(host.Store(), {"-n", "-q", "-v"});
  EXPECT_EQ(quiet.ExitCode, 0);
  EXPECT_EQ(quiet.Stdout, "");
  // With -v the summary goes to standard error, where the plain dry run put it on standard output.
  // Timing lines differ from run to run and are taken out first.
  EXPECT_EQ(e2e::WithoutTimingLines(quiet.Stderr), KnownSummary);

  const e2e::ProgramRun sweep = e2e::RunProgramIn(host.Store(), {"--summary"});
  EXPECT_EQ(sweep.ExitCode, 0);
  EXPECT_EQ(sweep.Stdout, e2e::Disclaimer);
  // Four newly marked here also shows that neither dry run marked anything.
  EXPECT_EQ(e2e::WithoutTimingLines(sweep.Stderr), KnownSummary);
  const Bytes data = testkit::ReadHostFile(host.StorePath("ALLFILES.DAT"));
  for (int32_t recNo : {4, 8}) {  // marked already; beyond the end of the walk
    EXPECT_EQ(RecordOf(data, recNo), entries[static_cast<size_t>(recNo) - 1].Record) << recNo;
  }
  // The four newly marked records, F.ZIP among them although the walk ends at it.
  for (int32_t recNo : {1, 5, 6, 7}) {
    EXPECT_NE(RecordOf(data, recNo), entries[static_cast<size_t>(recNo) - 1].Record) << recNo;
  }

  // Marked now, all of them: the counts move from one column to the other.
  const e2e::ProgramRun again = e2e::RunProgramIn(host.Store(), {"-v"});
  // The four marked by the sweep join the one marked before: 4 + 1 = 5. Cutting at "Repeats"
  // leaves just the three lines compared; if that word were missing, the whole text would be
  // compared and fail.
  EXPECT_EQ(again.Stderr.substr(0, again.Stderr.find("Repeats")),
            "Entries walked:       7\nNewly marked:         0\nAlready marked:       5\n");
}

using e2e::HeldLock;
using e2e::WriteGeneratedStore;
using e2e::WriteGeneratedStoreWithDataHeader;

TEST_F(ExitStatusTest, EachWayARunEndsHasItsCode) {
  // Code is what --exit-status gives; without the option each of these endings exits 0. Standard
  // output must be the same either way.
  struct EndCase {
    std::string Title;
    std::function<void(const e2e::HostDir&)> Make;
    int Code;
    std::string Stdout;
  };
  const std::string openFailed = "Files could not be opened. Program aborting. \n";
  const EndCase cases[] = {
      {"the end of key 2", WriteGeneratedStore, 0, e2e::Disclaimer},
      {"an area that fell back",
       [](const e2e::HostDir& h) { testkit::WriteFileListStore(h.Store(), KnownEntries()); }, 0,
       e2e::Disclaimer},
      {"an engine error: records cut off the data file",
       [](const e2e::HostDir& h) {
         // A length of 100 records keeps the header's place and records 1 to 99 of the 300, so the
         // open succeeds and the walk fails once it asks for a later record.
         WriteGeneratedStore(h);
         std::filesystem::resize_file(h.StorePath("ALLFILES.DAT"),
                                      100 * testkit::FileListRecordLength);
       },
       1, "Sweep stopped early: engine error 10070 (the file ends early)\n" + e2e::Disclaimer},
      {"a file missing",
       [](const e2e::HostDir& h) {
         // A missing file is reported by name, with neither the general open failure line nor the
         // disclaimer.
         WriteGeneratedStore(h);
         std::filesystem::remove(h.StorePath("ALLFILES.IX"));
       },
       3, "ALLFILES.IX not found\n"},
      {"a store that does not open",
       [](const e2e::HostDir& h) { WriteGeneratedStoreWithDataHeader(h, 2339, 11); }, 3,
       openFailed},
      {"records of another length",
       [](const e2e::HostDir& h) { WriteGeneratedStoreWithDataHeader(h, 2000, 2); }, 3,
       "ALLFILES.DAT holds records of 2000 bytes, not 2339; nothing was changed.\n" +
           e2e::Disclaimer},
  };
  for (const EndCase& c : cases) {
    for (bool exitStatus : {false, true}) {
      SCOPED_TRACE(c.Title + (exitStatus ? " with --exit-status" : ""));
      // A new store for each run, since a sweep leaves its marks behind.
      e2e::HostDir host;
      c.Make(host);
      std::vector<std::string> args;
      if (exitStatus) args.push_back("--exit-status");
      const e2e::ProgramRun run = e2e::RunProgramIn(host.Store(), args);
      EXPECT_EQ(run.ExitCode, exitStatus ? c.Code : 0);
      EXPECT_EQ(run.Stdout, c.Stdout);
    }
  }
}

TEST_F(LockTest, AStoreInUseIsRefusedWithNothingTouched) {
  if (const std::string why = testkit::TestLockUnavailableReason(); !why.empty())
    GTEST_SKIP() << why;
  const std::string inUse =
      "ALLFILES.DAT is in use by another run of offsweep; nothing was changed.\n";
  // Held is the lock the other run has, Args what this run is started with. Only two shared locks
  // go together, so the last case alone gets through.
  struct LockCase {
    std::string Title;
    int Held;
    std::vector<std::string> Args;
    bool Refused;
  };
  const LockCase cases[] = {
      {"a sweep while a sweep runs", LOCK_EX, {}, true},
      {"a dry run while a sweep runs", LOCK_EX, {"-n"}, true},
      {"a sweep while a dry run runs", LOCK_SH, {}, true},
      {"a dry run while a dry run runs", LOCK_SH, {"-n"}, false},
  };
  for (const LockCase& c : cases) {
    SCOPED_TRACE(c.Title);
    e2e::HostDir host;
    WriteGeneratedStore(host);
    const e2e::HostPicture before = host.Picture();
    // Declared after `host`, the lock lasts through the run and its checks and is let go before
    // the directory is removed.
    HeldLock lock(host.StorePath("ALLFILES.DAT"), c.Held);
    std::vector<std::string> args = c.Args;
    // Without this option a refused run could not be told from a finished one by its exit code.
    args.push_back("--exit-status");
    const e2e::ProgramRun run = e2e::RunProgramIn(host.Store(), args);
    if (c.Refused) {
      EXPECT_EQ(run.ExitCode, 3);
      EXPECT_EQ(run.Stdout, inUse);
      // Access times are compared here too, where they can be kept: a refused run may not even
      // have read the store.
      EXPECT_EQ(host.ChangesSince(before), "");
    } else {
      EXPECT_EQ(run.ExitCode, 0);
      // A listing may come before this line, so it is searched for instead of comparing the whole
      // output.
      EXPECT_NE(run.Stdout.find("Dry run: nothing was changed."), std::string::npos);
    }
  }
  // The lock is the program's own: once it is given up, the sweep runs.
  e2e::HostDir host;
  WriteGeneratedStore(host);
  { HeldLock lock(host.StorePath("ALLFILES.DAT"), LOCK_EX); }
  // The inner braces above end the lock before this run; held to the end of the test, it would
  // have the sweep refused. The disclaimer alone means no refusal was printed.
  EXPECT_EQ(e2e::RunProgramIn(host.Store()).Stdout, e2e::Disclaimer);
}

}  // namespace
