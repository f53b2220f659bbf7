// One verdict for each state of a store's files, from every program: the dry run, the sweep,
// offsweep-store check and stats say the same words for it, with the exit statuses of the
// one table both programs share. A command that a state does not stop says nothing of it
// (check says every save file's state). No refusal changes a byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host_dir.h"
#include "run_fixtures.h"
#include "testkit/savefile_writer.h"
#include "testkit/store_writer.h"
#include "testkit/test_environment.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// An unprivileged user for the states that need the host's permission checks, which do not
// hold for root; a test run by another user keeps its own.
constexpr uid_t Nobody = 65534;

constexpr const char* UntilSwept =
    "; until then a dry run, dump and stats refuse the store (check reads it)";
constexpr const char* MoveAside =
    ", so no sweep opens the store while the save file is there. Moving the save file aside "
    "lets the store open as its files stand; offsweep-store check then shows what that leaves";

void WriteSave(const e2e::HostDir& h, const Bytes& bytes) {
  testkit::WriteHostFile(h.StorePath("ALLFILES.DIA"), bytes);
}

Bytes HeaderBlockFile(bool endBlock) {
  // The data file's header as the generated store has it, so that the replay changes nothing
  // that the other cases would see.
  testkit::DataFileHeader header{0, 0, 300, 2339, 2, 0};
  std::vector<Bytes> blocks = {testkit::EncodeDataHeaderBlock(header)};
  if (endBlock) blocks.push_back(testkit::EncodeEndBlock());
  return testkit::MakeSaveFile(blocks);
}

// Bytes of no save file at all: its first tag is 0xFAC0, which is no block.
Bytes Garbage() {
  Bytes bytes(5000);
  uint32_t seed = 29;
  for (uint8_t& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  bytes[1] = 0xC0;
  bytes[2] = 0xFA;
  return bytes;
}

// Every file of the host readable and writable by all, the one named then closed to all:
// the unprivileged user meets only the refusal the case is about.
void OnlyClosed(const e2e::HostDir& h, const std::string& name) {
  for (const std::string& dir : {h.Root(), h.Store()}) fs::permissions(dir, fs::perms(0777));
  for (const char* file : {"ALLFILES.DAT", "ALLFILES.IX"}) {
    fs::permissions(h.StorePath(file), fs::perms(0666));
  }
  fs::permissions(h.RootPath("FILEAREA.DAT"), fs::perms(0666));
  fs::permissions(h.StorePath(name), fs::perms::none);
}

struct VerdictCase {
  std::string Title;
  std::function<void(const e2e::HostDir&)> Make;
  std::string Verdict;              // the words after the file's name, as every command says them
  int DryRun, Sweep, Check, Stats;  // exit statuses (the programs with --exit-status)
  bool DryRunSays, SweepSays, StatsSays;  // whether the command says the verdict (check always)
  bool AsNobody = false;
  bool HugeDataFile = false;  // too large to compare byte by byte: its size is compared
};

TEST_F(MessagesTest, EachStateHasOneVerdictFromEveryCommand) {
  const std::string pastEnd =
      "2339002339 bytes, more than the 2147483647 that a file position "
      "reaches: no program opens it";
  const std::string cutShort =
      std::string(
          "an interrupted update, cut short after 1 block: a sweep (offsweep without "
          "--dry-run) applies those, drops the rest and goes on") +
      UntilSwept;
  const VerdictCase cases[] = {
      {"a data file larger than a store can address",
       [](const e2e::HostDir& h) { fs::resize_file(h.StorePath("ALLFILES.DAT"), 2339002339); },
       "ALLFILES.DAT: " + pastEnd, 3, 3, 3, 3, true, true, true, false, true},
      {"a save file of its header byte alone", [](const e2e::HostDir& h) { WriteSave(h, {0}); },
       "ALLFILES.DIA: note: the save file is empty (its header byte alone): nothing to replay", 0,
       0, 0, 0, false, false, false},
      {"an empty save file (0 bytes)", [](const e2e::HostDir& h) { WriteSave(h, {}); },
       std::string("ALLFILES.DIA: 0 bytes, no whole block: nothing to replay; a sweep (offsweep "
                   "without --dry-run) empties the save file and goes on") +
           UntilSwept,
       3, 0, 0, 3, true, true, true},
      {"a save file cut short",
       [](const e2e::HostDir& h) {
         Bytes two = HeaderBlockFile(false);
         const Bytes block(two.begin() + 1, two.end());
         two.insert(two.end(), block.begin(), block.begin() + 10);
         WriteSave(h, two);
       },
       "ALLFILES.DIA: " + cutShort, 3, 0, 1, 3, true, true, true},
      {"a save file of garbage", [](const e2e::HostDir& h) { WriteSave(h, Garbage()); },
       std::string("ALLFILES.DIA: damaged: block 1 (at byte 1) is tag 64192, which is no block; "
                   "the replay refuses it (engine error 10180)") +
           MoveAside,
       3, 3, 1, 3, true, true, true},
      {"a pending save file", [](const e2e::HostDir& h) { WriteSave(h, HeaderBlockFile(true)); },
       std::string("ALLFILES.DIA: an interrupted update of 1 block waits to be replayed: a sweep "
                   "(offsweep without --dry-run) replays it and goes on") +
           UntilSwept,
       3, 0, 1, 3, true, true, true},
      {"a pending save file with a block past the end",
       [](const e2e::HostDir& h) {
         testkit::SavePageImage page;
         page.KeyNo = 1;
         page.KeyLength = 12;
         page.PageNo = 1000000;
         page.Items = {{1, 0, "A.ZIP"}};
         WriteSave(h, testkit::MakeSaveFile(
                          {testkit::EncodePageImageBlock(page), testkit::EncodeEndBlock()}));
       },
       "ALLFILES.DIA: damaged: block 1 (at byte 1) is a page image for page 1000000 of key 1, "
       "past the end of the key's ",
       3, 3, 1, 3, true, true, true},
      {"a data file the user may not read",
       [](const e2e::HostDir& h) { OnlyClosed(h, "ALLFILES.DAT"); },
       "ALLFILES.DAT: permission denied", 3, 3, 3, 3, true, true, true, true},
      {"an index file the user may not read",
       [](const e2e::HostDir& h) { OnlyClosed(h, "ALLFILES.IX"); },
       "ALLFILES.IX: permission denied", 3, 3, 3, 3, true, true, true, true},
      {"a data file the user may not write",
       [](const e2e::HostDir& h) { fs::permissions(h.StorePath("ALLFILES.DAT"), fs::perms(0444)); },
       "ALLFILES.DAT: read-only file", 0, 3, 0, 0, false, true, false},
  };
  std::string skipped;
  for (const VerdictCase& c : cases) {
    SCOPED_TRACE(c.Title);
    e2e::HostDir host;
    e2e::WriteGeneratedStore(host);
    c.Make(host);
    const uid_t uid = c.AsNobody && geteuid() == 0 ? Nobody : 0;
    if (uid > 0 && (!e2e::ProgramRunnableBy(uid) || !e2e::StoreToolRunnableBy(uid))) {
      skipped += c.Title + ": user " + std::to_string(uid) +
                 " cannot start the programs copied under " + fs::temp_directory_path().string() +
                 "; ";
      continue;
    }
    const auto sizeOfData = [&] { return fs::file_size(host.StorePath("ALLFILES.DAT")); };
    const auto dataSize = sizeOfData();
    e2e::HostPicture before;
    if (!c.HugeDataFile) before = host.Picture();
    const auto unchanged = [&](const char* after) {
      SCOPED_TRACE(after);
      if (c.HugeDataFile) {
        EXPECT_EQ(sizeOfData(), dataSize);
      } else {
        EXPECT_EQ(host.ChangesSince(before, false), "");
      }
    };
    const auto says = [&](const std::string& output, bool expected, const char* who) {
      EXPECT_EQ(output.find(c.Verdict) != std::string::npos, expected) << who << " said:\n"
                                                                       << output;
      EXPECT_EQ(output.find("check shows more"), std::string::npos) << who << ": " << output;
    };

    const e2e::ProgramRun dry = e2e::RunProgramIn(host.Store(), {"--exit-status", "-n"}, uid);
    EXPECT_EQ(dry.ExitCode, c.DryRun) << dry.Stderr;
    says(dry.Stderr, c.DryRunSays, "the dry run");
    unchanged("the dry run");

    const e2e::ProgramRun check = e2e::RunStoreToolIn(host.Store(), {"check"}, uid);
    EXPECT_EQ(check.ExitCode, c.Check) << check.Stderr;
    // check says a refusal on standard error and a finding in its report; a save file's state
    // is a finding, "problem: " or "note: " after the name.
    std::string checkSaid = check.Stderr + check.Stdout;
    for (const char* level : {"problem: ", "note: "}) {
      for (size_t at = checkSaid.find(level); at != std::string::npos;
           at = checkSaid.find(level, at)) {
        checkSaid.erase(at, std::string(level).size());
      }
    }
    const std::string expectedInCheck =
        c.Verdict.find("note: ") != std::string::npos ? check.Stdout : checkSaid;
    EXPECT_NE(expectedInCheck.find(c.Verdict), std::string::npos) << "check said:\n"
                                                                  << check.Stdout << check.Stderr;
    unchanged("check");

    const e2e::ProgramRun stats = e2e::RunStoreToolIn(host.Store(), {"stats"}, uid);
    EXPECT_EQ(stats.ExitCode, c.Stats) << stats.Stderr;
    says(stats.Stderr, c.StatsSays, "stats");
    unchanged("stats");

    const e2e::ProgramRun sweep = e2e::RunProgramIn(host.Store(), {"--exit-status"}, uid);
    EXPECT_EQ(sweep.ExitCode, c.Sweep) << sweep.Stderr;
    says(sweep.Stderr, c.SweepSays, "the sweep");
    if (c.Sweep != 0) unchanged("the sweep");
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

}  // namespace
