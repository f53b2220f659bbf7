// The dry run through the built program: it lists exactly the entries a sweep then marks and
// changes no byte and no time stamp; a pending save file stops it; SIGTERM ends it after the
// entry in hand; and while it runs, a sweep of the same store is refused and another dry run
// is not.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "expected_output.h"
#include "host_dir.h"
#include "testkit/filelist.h"
#include "testkit/savefile_writer.h"
#include "testkit/store_writer.h"
#include "testkit/test_environment.h"

using namespace offsweep;

namespace {

using Bytes = std::vector<uint8_t>;
using testkit::FileEntry;

const std::string SummaryHeading = "Dry run: nothing was changed. A sweep would give:";

// The store offsweep-demo writes with its defaults.
std::vector<FileEntry> DemoEntries() {
  testkit::FileListOptions options;
  options.EntryCount = 3000;
  options.AreaCount = 12;
  return testkit::GenerateFileList(options);
}

// `text` quoted as the listing quotes it; the generated texts are plain ASCII.
std::string Quoted(const std::string& text) {
  for (char c : text) EXPECT_TRUE(c >= 0x20 && c < 0x7F && c != '"' && c != '\\') << text;
  return "\"" + text + "\"";
}

std::string TextAt(const Bytes& record, size_t offset, size_t capacity) {
  return std::string(reinterpret_cast<const char*>(&record[offset + 1]),
                     std::min<size_t>(record[offset], capacity));
}

// The lines a listing of the records that went from `before` to `after` holds, in key-2 order.
std::vector<std::string> ChangedEntryLines(const std::vector<FileEntry>& entries,
                                           const Bytes& before, const Bytes& after) {
  std::vector<std::string> lines;
  for (const FileEntry& entry : e2e::InKeyTwoOrder(entries)) {
    const size_t at = static_cast<size_t>(entry.RecNo) * testkit::FileListRecordLength;
    const Bytes was(before.begin() + static_cast<long>(at),
                    before.begin() + static_cast<long>(at) + testkit::FileListRecordLength);
    const Bytes is(after.begin() + static_cast<long>(at),
                   after.begin() + static_cast<long>(at) + testkit::FileListRecordLength);
    if (was == is) continue;
    char area[16];
    std::snprintf(area, sizeof area, "[%3d] ", was[143] | (was[144] << 8));
    lines.push_back(area + Quoted(TextAt(was, 8, 65)) + " " + Quoted(TextAt(was, 74, 60)) + " -> " +
                    Quoted(TextAt(is, 74, 60)));
  }
  return lines;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The listed entries: the lines before the summary that begin with an area number.
std::vector<std::string> Listed(const std::string& out) {
  std::vector<std::string> lines = Lines(out);
  const auto heading = std::find(lines.begin(), lines.end(), SummaryHeading);
  EXPECT_NE(heading, lines.end()) << "no summary";
  std::vector<std::string> listed;
  for (auto line = lines.begin(); line != heading; ++line) {
    if (line->rfind("[", 0) == 0) listed.push_back(*line);
  }
  return listed;
}

// The value of one summary line ("Newly marked:  45" -> "45").
std::string SummaryValue(const std::string& out, const std::string& label) {
  for (const std::string& line : Lines(out)) {
    if (line.rfind(label + ":", 0) == 0) {
      const size_t value = line.find_first_not_of(' ', label.size() + 1);
      return value == std::string::npos ? "" : line.substr(value);
    }
  }
  return "(no " + label + " line)";
}

TEST_F(DryRunTest, ListsExactlyTheEntriesASweepThenMarksAndChangesNothing) {
  const std::vector<FileEntry> entries = DemoEntries();
  e2e::HostDir host;
  testkit::WriteFileListStore(host.Store(), entries);
  const Bytes data = testkit::ReadHostFile(host.StorePath("ALLFILES.DAT"));
  const e2e::HostPicture before = host.Picture();

  const e2e::ProgramRun dry = e2e::RunProgramIn(host.Store(), {"--dry-run"});
  EXPECT_EQ(dry.ExitCode, 0);
  EXPECT_EQ(dry.Stderr, "");
  EXPECT_EQ(host.ChangesSince(before), "");
  // A second look, now that the files' access times have settled after the test's own reads.
  const e2e::HostPicture settled = host.Picture();
  EXPECT_EQ(e2e::RunProgramIn(host.Store(), {"-n"}).Stdout, dry.Stdout);
  EXPECT_EQ(host.ChangesSince(settled), "");

  const e2e::ProgramRun sweep = e2e::RunProgramIn(host.Store());
  ASSERT_EQ(sweep.Stdout, e2e::Disclaimer);
  const std::vector<std::string> marked =
      ChangedEntryLines(entries, data, testkit::ReadHostFile(host.StorePath("ALLFILES.DAT")));
  ASSERT_GT(marked.size(), 100u);
  EXPECT_EQ(Listed(dry.Stdout), marked);
  EXPECT_EQ(SummaryValue(dry.Stdout, "Newly marked"), std::to_string(marked.size()));
  EXPECT_EQ(SummaryValue(dry.Stdout, "Entries walked"), std::to_string(entries.size()));
  EXPECT_EQ(SummaryValue(dry.Stdout, "Walk ended"), "end of key 2");

  // After the sweep there is nothing left to mark.
  const e2e::ProgramRun again = e2e::RunProgramIn(host.Store(), {"-n"});
  EXPECT_TRUE(Listed(again.Stdout).empty());
  EXPECT_EQ(SummaryValue(again.Stdout, "Already marked"), std::to_string(marked.size()));
}

TEST_F(DryRunTest, APendingSaveFileStopsItWithNothingTouched) {
  e2e::HostDir host;
  testkit::WriteFileListStore(host.Store(), DemoEntries());
  // Neither empty nor closed, so an update waits to be replayed.
  testkit::DataFileHeader header{0, 0, 3000, 2339, 2, 0};
  testkit::WriteSaveFile(
      host.StorePath("ALLFILES.DIA"),
      testkit::MakeSaveFile({testkit::EncodeDataHeaderBlock(header), testkit::EncodeEndBlock()}));
  const e2e::HostPicture before = host.Picture();
  for (bool exitStatus : {false, true}) {
    std::vector<std::string> args = {"--dry-run"};
    if (exitStatus) args.push_back("--exit-status");
    const e2e::ProgramRun run = e2e::RunProgramIn(host.Store(), args);
    EXPECT_EQ(run.ExitCode, exitStatus ? 3 : 0);
    EXPECT_EQ(run.Stdout, "Files could not be opened. Program aborting. \n");
    EXPECT_EQ(run.Stderr,
              "offsweep: " + testkit::ShownPath(host.Store()) +
                  ": the store could not be opened: ALLFILES.DIA: an interrupted update of 1 "
                  "block waits to be replayed: a sweep (offsweep without --dry-run) replays it "
                  "and goes on; until then a dry run, dump and stats refuse the store (check "
                  "reads it)\n");
  }
  EXPECT_EQ(host.ChangesSince(before), "");
}

// A dry run held by its full output pipe is a run in progress, at a point the test chooses.
TEST_F(DryRunTest, WhileItRunsASweepIsRefusedAndSigtermEndsItAfterTheEntryInHand) {
  if (const std::string why = testkit::SignalUnavailableReason(); !why.empty()) GTEST_SKIP() << why;
  testkit::FileListOptions options;
  options.Seed = 5;
  options.EntryCount = 4000;
  options.AreaCount = 6;
  options.OfflinePercent = 100;  // every entry is listed: far more than a pipe holds
  options.RepeatNamePercent = 0;
  const std::vector<FileEntry> entries = testkit::GenerateFileList(options);
  e2e::HostDir host;
  testkit::WriteFileListStore(host.Store(), entries);
  const e2e::HostPicture before = host.Picture();

  e2e::StartedProgram held = e2e::StartProgramIn(host.Store(), {"-n", "--exit-status"});
  ASSERT_TRUE(e2e::WaitUntilPipeIsFull(held.StdoutFd));

  const e2e::ProgramRun sweep = e2e::RunProgramIn(host.Store(), {"--exit-status"});
  EXPECT_EQ(sweep.ExitCode, 3);
  EXPECT_EQ(sweep.Stdout,
            "ALLFILES.DAT is in use by another run of offsweep; nothing was changed.\n");
  // Dry runs share the store.
  const e2e::ProgramRun second = e2e::RunProgramIn(host.Store(), {"-n", "--exit-status"});
  EXPECT_EQ(second.ExitCode, 0);
  EXPECT_EQ(Listed(second.Stdout).size(), entries.size());

  ASSERT_EQ(kill(held.Pid, SIGTERM), 0);
  const e2e::ProgramRun stopped = e2e::FinishProgram(held);
  EXPECT_EQ(stopped.ExitCode, 4);
  const std::vector<std::string> listed = Listed(stopped.Stdout);
  EXPECT_GT(listed.size(), 0u);
  EXPECT_LT(listed.size(), entries.size());
  // The listing is a prefix of the whole one, and the counts agree with it.
  const std::vector<std::string> whole = Listed(second.Stdout);
  EXPECT_TRUE(std::equal(listed.begin(), listed.end(), whole.begin()));
  // The listing, then the line that says why it ended, then the summary.
  const std::vector<std::string> lines = Lines(stopped.Stdout);
  ASSERT_GT(lines.size(), listed.size() + 1);
  EXPECT_EQ(lines[listed.size()], "Sweep stopped early: interrupted");
  EXPECT_EQ(lines[listed.size() + 1], SummaryHeading);
  EXPECT_EQ(SummaryValue(stopped.Stdout, "Newly marked"), std::to_string(listed.size()));
  EXPECT_EQ(SummaryValue(stopped.Stdout, "Walk ended"), "interrupted by signal 15 (SIGTERM)");
  EXPECT_EQ(host.ChangesSince(before), "");
}

// A reader that has gone (head has what it wants, or closed the pipe before the first line) is
// no failure of a dry run on any host: it ends with the walk's own status, says nothing of it,
// and changes nothing.
TEST_F(DryRunTest, AReaderThatHasGoneIsNoFailure) {
  e2e::HostDir host;
  testkit::WriteFileListStore(host.Store(), DemoEntries());
  const e2e::HostPicture before = host.Picture();
  const e2e::ProgramRun run =
      e2e::RunProgramWithClosedOutputIn(host.Store(), {"-n", "--exit-status"});
  EXPECT_EQ(run.Signal, 0);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Stderr, "");
  EXPECT_EQ(host.ChangesSince(before), "");
}

}  // namespace
