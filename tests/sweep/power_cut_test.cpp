// Power cuts during a sweep: every write of an undisturbed run is recorded, the disk states a
// power cut can leave are rebuilt from them (testkit/power_cut.h), and on each the store must
// check clean, the next run must end as usual, and the files must come out byte for byte as
// the undisturbed run leaves them. Each store and model is a test of its own, so that they
// run side by side; each prints its line of the table.
#include "testkit/power_cut.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/verifier/verify_store.h"
#include "filelist/mark_journal.h"
#include "sweep_fixture.h"
#include "testkit/filelist.h"
#include "testkit/savefile_writer.h"
#include "testkit/sweep_outcome.h"
#include "testkit/test_environment.h"
#include "tools/store_session.h"
#include "tools/unmark_command.h"

using namespace offsweep;

namespace {

namespace fs = std::filesystem;
using testkit::CutModel;
using testkit::CutPlan;
using testkit::DiskImage;

const std::string Disclaimer = sweep_test::AsWindowText(testkit::DisclaimerText());
const std::string StoreFiles[] = {"ALLFILES.DAT", "ALLFILES.IX", "ALLFILES.DIA", "MARKS.TXT"};
const std::string JournalName = "MARKS.TXT";

// A store's files before the run, the operations of one undisturbed run, and what it leaves.
struct RecordedRun {
  DiskImage Before;
  std::vector<testkit::DiskOp> Ops;
  DiskImage After;
};

DiskImage StoreImage(const testkit::TestEnvironment& env) {
  DiskImage image;
  for (const std::string& name : StoreFiles) {
    if (testkit::HostFileExists(env.Path(name)))
      image[name] = testkit::ReadHostFile(env.Path(name));
  }
  return image;
}

RunOptions WithJournal() {
  RunOptions options;
  options.Journal = true;
  options.JournalName = JournalName;
  return options;
}

RecordedRun RecordRun(const std::vector<testkit::FileEntry>& entries,
                      const testkit::FileListStoreOptions& options, bool withSaveFile,
                      const RunOptions& runOptions = {}) {
  RecordedRun run;
  testkit::TestEnvironment env(DefaultHeapCapacity, testkit::MemoryBackedDirectory());
  testkit::WriteFileListStore(env.Dir(), entries, options);
  if (withSaveFile) {
    const testkit::PendingLeafRepair repair =
        testkit::MakePendingLeafRepair(testkit::ReadHostFile(env.Path("ALLFILES.IX")));
    testkit::WriteHostFile(env.Path("ALLFILES.IX"), repair.DamagedIndex);
    testkit::WriteHostFile(env.Path("ALLFILES.DIA"), repair.SaveFile);
  }
  run.Before = StoreImage(env);
  testkit::StartDiskRecorder(env.Dir());
  EXPECT_EQ(sweep_test::RunSweepInProcess(DefaultHeapCapacity, runOptions), 0);
  run.Ops = testkit::StopDiskRecorder();
  EXPECT_EQ(sweep_test::WindowText(), Disclaimer);
  run.After = StoreImage(env);
  return run;
}

// A digest of how `state` differs from `base`, where it differs only inside `within`: the files
// and the 4096-byte blocks that differ, with their bytes. Equal states have equal digests;
// different ones almost never do.
uint64_t Digest(const DiskImage& state, const DiskImage& base,
                const testkit::DiskFootprint& within) {
  uint64_t digest = 1469598103934665603ull;
  auto mix = [&digest](const void* data, size_t count) {
    std::string_view bytes(static_cast<const char*>(data), count);
    digest = (digest ^ std::hash<std::string_view>{}(bytes)) * 1099511628211ull;
  };
  for (const auto& file : state) {
    // Named, not bound: a lambda below uses them.
    const std::string& name = file.first;
    const std::vector<uint8_t>& bytes = file.second;
    mix(name.data(), name.size());
    const size_t size = bytes.size();
    mix(&size, sizeof size);
    const auto old = base.find(name);
    testkit::ForEachBlockWithin(
        within, name, size, old == base.end(), [&](size_t at, size_t count) {
          const bool same = old != base.end() && old->second.size() >= at + count &&
                            std::memcmp(&bytes[at], &old->second[at], count) == 0;
          if (!same) {
            mix(&at, sizeof at);
            mix(&bytes[at], count);
          }
        });
  }
  return digest;
}

// What is run again on each state, and what of its result must be as the undisturbed run's.
struct Rerun {
  std::function<int(const std::string& dir)> Run = [](const std::string&) {
    return sweep_test::RunSweepInProcess();
  };
  bool ShowsDisclaimer = true;
  bool JournalCompared = true;  // false: the journal may hold more lines than undisturbed
  // Looks at each state before the rerun.
  std::function<void(const DiskImage& state, const std::string& what)> CheckState;
};

// The digests of the states of one store's run that have been tried: the models of a test
// share it, so that a state that two models both leave (every killed state is a mix of the
// random models too, say) is checked once.
using TriedStates = std::set<uint64_t>;

// Runs every state of `plan` not in `seen` yet and prints the table's line: the states, how
// many of them were new, and how many of them gave the undisturbed result.
void TryEveryState(const std::string& store, const RecordedRun& run, const CutPlan& plan,
                   const std::string& model, TriedStates& seen, const Rerun& rerun = {}) {
  testkit::TestEnvironment env(DefaultHeapCapacity, testkit::MemoryBackedDirectory());
  testkit::WriteFileListStore(env.Dir(), {});  // the area file beside the store
  // What the sandbox holds, kept in memory: each state is laid over it by writing only the
  // blocks that differ, and the rerun's writes, which the recorder sees, are applied to it.
  DiskImage onDisk = StoreImage(env);
  // Every state differs from the store before the run only where the run wrote; the sandbox
  // and the states differ from it only there and where the reruns wrote, so that only those
  // blocks are compared and laid (the first state is laid whole over the empty sandbox).
  testkit::DiskFootprint written;
  testkit::AddToFootprint(written, run.Ops);
  testkit::DiskFootprint changed = written;
  bool laid = false;
  size_t converged = 0;
  size_t distinct = 0;
  const size_t states = testkit::ForEachCutState(
      run.Before, run.Ops, plan, [&](const DiskImage& state, const std::string& what) {
        if (!seen.insert(Digest(state, run.Before, written)).second) {
          ++converged;  // as the same state before, here or in another model, which is checked
          return;
        }
        ++distinct;
        if (rerun.CheckState) rerun.CheckState(state, what);
        testkit::LayDiskImage(env.Dir(), onDisk, state, laid ? &changed : nullptr);
        laid = true;
        env.ResetState();
        std::string error;
        ASSERT_EQ(StartStoreSession(env.Dir(), HostLockWait{}, error), SessionStart::Started)
            << error;
        VerifyReport report;
        std::vector<std::string> problems;
        VerifyStore(
            StoreBaseName,
            [&](const VerifyFinding& finding) {
              if (finding.Level == VerifyLevel::Problem) problems.push_back(finding.Text);
            },
            report);
        // A store whose save file is still pending is repaired by the next open; it is
        // judged by the run that replays it.
        const auto save = state.find("ALLFILES.DIA");
        const bool pending = save != state.end() && save->second.size() > 1;
        const bool clean = pending || (report.Readable && report.Problems == 0);
        env.ResetState();
        testkit::StartDiskRecorder(env.Dir());
        const int code = rerun.Run(env.Dir());
        const std::vector<testkit::DiskOp> rerunOps = testkit::StopDiskRecorder();
        testkit::AddToFootprint(changed, rerunOps);
        testkit::ApplyDiskOps(onDisk, rerunOps);
        const std::string window = sweep_test::WindowText();
        // Now and then the sandbox is read back, to show that the copy in memory holds.
        if (distinct % 64 == 1) {
          ASSERT_EQ(StoreImage(env), onDisk) << what;
        }
        const bool same = testkit::SameWithin(onDisk, run.After, &changed,
                                              rerun.JournalCompared ? "" : JournalName);
        const bool shown = !rerun.ShowsDisclaimer || window == Disclaimer;
        EXPECT_TRUE(clean) << what << ": " << (problems.empty() ? "" : problems[0]);
        EXPECT_EQ(code, 0) << what;
        EXPECT_TRUE(shown) << what << ": " << window;
        EXPECT_TRUE(same) << what << ": the rerun's files differ from an undisturbed run's";
        if (clean && code == 0 && shown && same) ++converged;
      });
  std::cout << "power cut | " << store << " | " << model << " | " << states << " states ("
            << distinct << " new) | " << converged << " converged\n";
  EXPECT_GT(states, 0u);
  EXPECT_EQ(converged, states);
}

// At least 3,000 entries with descriptions of every length from 0 to 60 (short ones are
// where the padding the mark adds lies); one entry in 50 is off line, every length once
// among them.
const RecordedRun& EveryLengthStore() {
  static const RecordedRun run = [] {
    std::vector<testkit::FileEntry> entries;
    for (int i = 1; i <= 3050; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%05d.ZIP", i);
      const bool offline = i % 50 == 0;
      const int length = offline ? (i / 50) % 61 : i % 61;
      entries.push_back(sweep_test::MakeEntry(
          i, name, static_cast<uint16_t>(1 + i % 6), offline ? 0x40 : 0,
          std::string(static_cast<size_t>(length), static_cast<char>('a' + i % 26))));
    }
    return RecordRun(entries, {}, false);
  }();
  return run;
}

// The demo store that offsweep-demo writes by default.
const RecordedRun& DemoStore() {
  static const RecordedRun run = [] {
    testkit::FileListOptions options;
    options.EntryCount = 3000;
    options.AreaCount = 12;
    return RecordRun(testkit::GenerateFileList(options), {}, false);
  }();
  return run;
}

// A small store whose save file repairs a leaf of key 2: the open replays it, then the sweep.
const RecordedRun& ReplayStore() {
  static const RecordedRun run = [] {
    testkit::FileListOptions options;
    options.Seed = 23;
    options.EntryCount = 30;
    options.AreaCount = 3;
    options.OfflinePercent = 40;
    testkit::FileListStoreOptions storeOptions;
    storeOptions.ItemsPerPage = 3;
    return RecordRun(testkit::GenerateFileList(options), storeOptions, true);
  }();
  return run;
}

const CutPlan Killed{.Model = CutModel::Killed};
const CutPlan Torn{.Model = CutModel::Torn};
const CutPlan PageLeftOld{.Model = CutModel::BlockLeftOld, .BlockSize = 4096};
const CutPlan SectorLeftOld{.Model = CutModel::BlockLeftOld, .BlockSize = 512};
const CutPlan RandomPages{
    .Model = CutModel::RandomMix, .BlockSize = 4096, .RandomStates = 2000, .Seed = 4096};
const CutPlan RandomSectors{
    .Model = CutModel::RandomMix, .BlockSize = 512, .RandomStates = 2000, .Seed = 512};
// Each write a unit of its own, kept or lost apart from the others, in sectors and in pages.
const CutPlan SectorWriteLeftOut{.Model = CutModel::WriteLeftOut, .BlockSize = 512};
const CutPlan PageWriteLeftOut{.Model = CutModel::WriteLeftOut, .BlockSize = 4096};
const CutPlan SectorWritesAtRandom{
    .Model = CutModel::WritesAtRandom, .BlockSize = 512, .RandomStates = 1000, .Seed = 5120};
const CutPlan PageWritesAtRandom{
    .Model = CutModel::WritesAtRandom, .BlockSize = 4096, .RandomStates = 1000, .Seed = 40960};
// The demo store marks some 450 entries: its 2,000 random mixes a granularity are drawn in two
// halves of different seeds, each a test of its own, so that no one test runs for long in the
// sanitizer build.
const CutPlan DemoRandomPages[] = {
    {.Model = CutModel::RandomMix, .BlockSize = 4096, .RandomStates = 1000, .Seed = 4097},
    {.Model = CutModel::RandomMix, .BlockSize = 4096, .RandomStates = 1000, .Seed = 4098}};
const CutPlan DemoRandomSectors[] = {
    {.Model = CutModel::RandomMix, .BlockSize = 512, .RandomStates = 1000, .Seed = 513},
    {.Model = CutModel::RandomMix, .BlockSize = 512, .RandomStates = 1000, .Seed = 514}};

TEST(PowerCutTest, EveryLengthKilledOrTorn) {
  TriedStates seen;
  TryEveryState("every length", EveryLengthStore(), Killed, "killed after a write", seen);
  TryEveryState("every length", EveryLengthStore(), Torn, "killed inside a write", seen);
}
TEST(PowerCutTest, EveryLengthBlockLeftOld) {
  TriedStates seen;
  TryEveryState("every length", EveryLengthStore(), PageLeftOld, "4096-byte page left old", seen);
  TryEveryState("every length", EveryLengthStore(), SectorLeftOld, "512-byte sector left old",
                seen);
}
TEST(PowerCutTest, EveryLengthRandomPages) {
  TriedStates seen;
  TryEveryState("every length", EveryLengthStore(), RandomPages, "4096-byte pages, random", seen);
}
TEST(PowerCutTest, EveryLengthRandomSectors) {
  TriedStates seen;
  TryEveryState("every length", EveryLengthStore(), RandomSectors, "512-byte sectors, random",
                seen);
}
TEST(PowerCutTest, DemoKilledOrTorn) {
  TriedStates seen;
  TryEveryState("demo", DemoStore(), Killed, "killed after a write", seen);
  TryEveryState("demo", DemoStore(), Torn, "killed inside a write", seen);
}
TEST(PowerCutTest, DemoBlockLeftOld) {
  TriedStates seen;
  TryEveryState("demo", DemoStore(), PageLeftOld, "4096-byte page left old", seen);
  TryEveryState("demo", DemoStore(), SectorLeftOld, "512-byte sector left old", seen);
}
TEST(PowerCutTest, DemoRandomPagesFirstHalf) {
  TriedStates seen;
  TryEveryState("demo", DemoStore(), DemoRandomPages[0], "4096-byte pages, random, 1 of 2", seen);
}
TEST(PowerCutTest, DemoRandomPagesSecondHalf) {
  TriedStates seen;
  TryEveryState("demo", DemoStore(), DemoRandomPages[1], "4096-byte pages, random, 2 of 2", seen);
}
TEST(PowerCutTest, DemoRandomSectorsFirstHalf) {
  TriedStates seen;
  TryEveryState("demo", DemoStore(), DemoRandomSectors[0], "512-byte sectors, random, 1 of 2",
                seen);
}
TEST(PowerCutTest, DemoRandomSectorsSecondHalf) {
  TriedStates seen;
  TryEveryState("demo", DemoStore(), DemoRandomSectors[1], "512-byte sectors, random, 2 of 2",
                seen);
}
TEST(PowerCutTest, EveryLengthIndependentWrites) {
  TriedStates seen;
  TryEveryState("every length", EveryLengthStore(), SectorWriteLeftOut,
                "512-byte sectors, one write lost", seen);
  TryEveryState("every length", EveryLengthStore(), PageWriteLeftOut,
                "4096-byte pages, one write lost", seen);
  TryEveryState("every length", EveryLengthStore(), SectorWritesAtRandom,
                "512-byte sectors, independent writes", seen);
  TryEveryState("every length", EveryLengthStore(), PageWritesAtRandom,
                "4096-byte pages, independent writes", seen);
}
TEST(PowerCutTest, DemoSectorWritesIndependent) {
  TriedStates seen;
  TryEveryState("demo", DemoStore(), SectorWriteLeftOut, "512-byte sectors, one write lost", seen);
  TryEveryState("demo", DemoStore(), SectorWritesAtRandom, "512-byte sectors, independent writes",
                seen);
}
TEST(PowerCutTest, DemoPageWritesIndependent) {
  TriedStates seen;
  TryEveryState("demo", DemoStore(), PageWriteLeftOut, "4096-byte pages, one write lost", seen);
  TryEveryState("demo", DemoStore(), PageWritesAtRandom, "4096-byte pages, independent writes",
                seen);
}
// Entries with descriptions of every length, one in five off line (every length among them
// too), for the sweep with a journal and for unmark.
std::vector<testkit::FileEntry> JournaledEntries() {
  std::vector<testkit::FileEntry> entries;
  for (int i = 1; i <= 250; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "J%04d.ZIP", i);
    const bool offline = i % 5 == 0;
    entries.push_back(sweep_test::MakeEntry(
        i, name, static_cast<uint16_t>(1 + i % 4), offline ? 0x40 : 0,
        std::string(static_cast<size_t>((i * 7) % 61), static_cast<char>('A' + i % 26))));
  }
  return entries;
}

const RecordedRun& JournaledStore() {
  static const RecordedRun run = RecordRun(JournaledEntries(), {}, false, WithJournal());
  return run;
}

FileListRecord RecordOf(const DiskImage& image, int32_t recNo) {
  FileListRecord record{};
  const std::vector<uint8_t>& data = image.at("ALLFILES.DAT");
  const size_t at = static_cast<size_t>(recNo) * FileListRecordLength;
  if (at + record.size() <= data.size()) std::memcpy(record.data(), &data[at], record.size());
  return record;
}

bool SameDescription(const FileListRecord& a, const FileListRecord& b) {
  return std::memcmp(a.data() + DescriptionOffset, b.data() + DescriptionOffset,
                     DescriptionFieldLength) == 0;
}

JournalLines JournalOf(const DiskImage& image) {
  const auto journal = image.find(JournalName);
  if (journal == image.end()) return {};
  return ReadJournalLines(std::string(journal->second.begin(), journal->second.end()));
}

// Every description that differs from the store's before the run has a line on disk that
// gives it back byte for byte.
void EveryChangeHasItsLine(const DiskImage& before, const DiskImage& state,
                           const std::string& what) {
  const JournalLines journal = JournalOf(state);
  const auto records = static_cast<int32_t>(state.at("ALLFILES.DAT").size() / FileListRecordLength);
  for (int32_t recNo = 1; recNo < records; ++recNo) {
    const FileListRecord old = RecordOf(before, recNo);
    const FileListRecord now = RecordOf(state, recNo);
    if (SameDescription(old, now)) continue;
    bool found = false;
    for (const JournalRecord& line : journal.Records) {
      found = found || (JournalNamesEntry(line, recNo, now) &&
                        SameDescription(EntryBeforeMark(line, now), old));
    }
    ASSERT_TRUE(found) << what << ": record " << recNo << " changed with no line on disk";
  }
}

Rerun SweepWithJournal(const RecordedRun& run) {
  Rerun rerun;
  rerun.Run = [](const std::string&) {
    return sweep_test::RunSweepInProcess(DefaultHeapCapacity, WithJournal());
  };
  rerun.JournalCompared = false;
  rerun.CheckState = [&run](const DiskImage& state, const std::string& what) {
    EveryChangeHasItsLine(run.Before, state, what);
  };
  return rerun;
}

int UnmarkInProcess(const std::string& dir) {
  StoreCommandLine line;
  line.Command = StoreCommand::Unmark;
  line.Dir = dir;
  line.Journal = (fs::path(dir) / JournalName).string();
  return RunUnmark(line);
}

// The journaled store after its sweep, with every other marked entry on line again; the run
// recorded is unmark.
const RecordedRun& UnmarkStore() {
  static const RecordedRun recorded = [] {
    RecordedRun run;
    testkit::TestEnvironment env(DefaultHeapCapacity, testkit::MemoryBackedDirectory());
    testkit::WriteFileListStore(env.Dir(), JournaledEntries());
    EXPECT_EQ(sweep_test::RunSweepInProcess(DefaultHeapCapacity, WithJournal()), 0);
    std::vector<uint8_t> data = testkit::ReadHostFile(env.Path("ALLFILES.DAT"));
    const JournalLines journal = JournalOf(StoreImage(env));
    EXPECT_GT(journal.Records.size(), 40u);
    for (size_t i = 0; i < journal.Records.size(); i += 2) {
      data[static_cast<size_t>(journal.Records[i].RecNo) * FileListRecordLength + FlagsOffset] &=
          static_cast<uint8_t>(~OfflineBit);
    }
    testkit::WriteHostFile(env.Path("ALLFILES.DAT"), data);
    run.Before = StoreImage(env);
    env.ResetState();
    testkit::StartDiskRecorder(env.Dir());
    EXPECT_EQ(UnmarkInProcess(env.Dir()), 0);
    run.Ops = testkit::StopDiskRecorder();
    run.After = StoreImage(env);
    EXPECT_NE(run.After, run.Before);
    return run;
  }();
  return recorded;
}

Rerun UnmarkAgain() {
  Rerun rerun;
  rerun.Run = UnmarkInProcess;
  rerun.ShowsDisclaimer = false;
  return rerun;
}

const std::pair<CutPlan, const char*> EveryModel[] = {
    {Killed, "killed after a write"},         {Torn, "killed inside a write"},
    {PageLeftOld, "4096-byte page left old"}, {SectorLeftOld, "512-byte sector left old"},
    {RandomPages, "4096-byte pages, random"}, {RandomSectors, "512-byte sectors, random"}};

// Killed inside a write is most of the states; it runs beside the other models.
TEST(PowerCutTest, JournaledSweepKilledOrTorn) {
  TriedStates seen;
  for (const auto& [plan, model] : std::span(EveryModel).first(2)) {
    TryEveryState("journaled sweep", JournaledStore(), plan, model, seen,
                  SweepWithJournal(JournaledStore()));
  }
}
TEST(PowerCutTest, JournaledSweepBlocksLeftOldOrMixed) {
  TriedStates seen;
  for (const auto& [plan, model] : std::span(EveryModel).subspan(2)) {
    TryEveryState("journaled sweep", JournaledStore(), plan, model, seen,
                  SweepWithJournal(JournaledStore()));
  }
}

TEST(PowerCutTest, UnmarkEveryModel) {
  TriedStates seen;
  for (const auto& [plan, model] : EveryModel) {
    TryEveryState("unmark", UnmarkStore(), plan, model, seen, UnmarkAgain());
  }
}

TEST(PowerCutTest, ReplayEveryModel) {
  TriedStates seen;
  for (const auto& [plan, model] : {std::pair{Killed, "killed after a write"},
                                    {Torn, "killed inside a write"},
                                    {PageLeftOld, "4096-byte page left old"},
                                    {SectorLeftOld, "512-byte sector left old"},
                                    {RandomPages, "4096-byte pages, random"},
                                    {RandomSectors, "512-byte sectors, random"},
                                    {SectorWriteLeftOut, "512-byte sectors, one write lost"},
                                    {PageWriteLeftOut, "4096-byte pages, one write lost"},
                                    {SectorWritesAtRandom, "512-byte sectors, independent writes"},
                                    {PageWritesAtRandom, "4096-byte pages, independent writes"}}) {
    TryEveryState("save-file replay", ReplayStore(), plan, model, seen);
  }
}

}  // namespace
