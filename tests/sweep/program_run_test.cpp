// The whole run in-process: the walk's rules on small stores, the status lines as they are
// written, the run's failure paths, and every DOS call and heap room test failed in turn.
#include "sweep/program_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "platform/dos/emulated_dos.h"
#include "platform/dos/host_read_ahead.h"
#include "platform/ems_manager/ems_manager.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"
#include "platform/screen/screen.h"
#include "screen_rows.h"
#include "sweep/run_failure_note.h"
#include "sweep/sweep_state.h"
#include "sweep_fixture.h"
#include "testkit/filelist.h"
#include "testkit/forked_runs.h"
#include "testkit/host_faults.h"
#include "testkit/store_writer.h"
#include "testkit/sweep_outcome.h"
#include "testkit/test_environment.h"

using namespace offsweep;

namespace {

using sweep_test::Fill;
using sweep_test::MakeEntry;
using sweep_test::RecordAt;
using sweep_test::RowText;
using sweep_test::RunSweepInProcess;
using sweep_test::WindowText;
using testkit::FileEntry;
using testkit::SweptRecord;

const std::string Disclaimer = sweep_test::AsWindowText(testkit::DisclaimerText());

// Rows 23 to 25 each time the screen model changes during a run.
struct StatusSnapshot {
  std::string Row23, Row24, Row25;
};
std::vector<StatusSnapshot> Snapshots;
void RecordStatusRows() { Snapshots.push_back({RowText(23), RowText(24), RowText(25)}); }
void IgnoreOutput(std::string_view) {}
void IgnoreStop() {}
const ScreenRenderer StatusRecorder = {IgnoreOutput, RecordStatusRows, IgnoreStop};

// The distinct successive values of one status row over a run.
std::vector<std::string> Shown(std::string StatusSnapshot::*row) {
  std::vector<std::string> shown;
  for (const StatusSnapshot& s : Snapshots) {
    const std::string& text = s.*row;
    if (text == std::string(80, ' ')) continue;
    if (shown.empty() || shown.back() != text) shown.push_back(text);
  }
  return shown;
}

std::string ProcessingRow(const std::string& name) {
  std::string text = " Processing:  " + name + " ";
  size_t left = (80 - text.size()) / 2;
  return Fill(left) + text + Fill(80 - text.size() - left);
}

std::string AreaRow(const std::string& line) {
  size_t left = (80 - line.size()) / 2;
  return Fill(left) + line + Fill(80 - line.size() - left);
}

struct WalkCase {
  std::string Title;
  std::vector<FileEntry> Entries;  // in key-2 order
  std::vector<int32_t> Written;    // records the sweep writes back (those it newly marks), in order
  std::vector<std::string> Row23;  // row 23 as it changes
  std::vector<std::string> Row25;  // area lines as they change
};

std::vector<WalkCase> WalkCases() {
  std::vector<WalkCase> cases;
  {
    WalkCase c;
    c.Title = "areas 1, 1, 3, a repeated name, a name in small letters, area 5, then down";
    c.Entries = {
        MakeEntry(8, "ALPHA.ZIP", 1, 0x0040, "Ten chars!"),
        // Marked by an earlier sweep: processed, not written.
        MakeEntry(9, "ALREADY.ZIP", 1, 0x0040, std::string(48, 'a') + "< OFFFLINE >"),
        MakeEntry(3, "BETA.ZIP", 1, 0x0020),
        MakeEntry(5, "GAMMA.ZIP", 3, 0xFFFF, std::string(60, 'g')),
        MakeEntry(6, "GAMMA.ZIP", 3, 0x0040),  // same name as the pass before: skipped
        MakeEntry(7, "gamma.zip", 3, 0x00C0),  // differs in case: processed
        MakeEntry(1, "DELTA.ZIP", 5, 0xFFBF),
        MakeEntry(2, "EPSILON.ZIP", 5, 0x0040),  // its record says area 4: the last one
        MakeEntry(4, "ZETA.ZIP", 6, 0x0040),
    };
    sweep_test::SetRecordArea(c.Entries[7], 4);
    c.Written = {8, 5, 7, 2};
    c.Row23 = {ProcessingRow("ALPHA.ZIP"),  ProcessingRow("ALREADY.ZIP"),
               ProcessingRow("BETA.ZIP"),   ProcessingRow("GAMMA.ZIP"),
               ProcessingRow("gamma.zip"),  ProcessingRow("DELTA.ZIP"),
               ProcessingRow("EPSILON.ZIP")};
    c.Row25 = {AreaRow(" [  3]  Area Three" + std::string(22, ' ')),
               AreaRow(" [  5]  Area Five" + std::string(23, ' '))};
    cases.push_back(c);
  }
  {
    WalkCase c;
    c.Title = "a skipped repeat whose area goes down still ends the walk";
    c.Entries = {
        MakeEntry(1, "ONE.ZIP", 2, 0x0040),
        MakeEntry(2, "ONE.ZIP", 2, 0x0040),
        MakeEntry(3, "TWO.ZIP", 2, 0x0040),
    };
    sweep_test::SetRecordArea(c.Entries[1], 1);
    c.Written = {1};
    c.Row23 = {ProcessingRow("ONE.ZIP")};
    c.Row25 = {AreaRow(" [  2]  Area Two" + std::string(24, ' '))};
    cases.push_back(c);
  }
  {
    WalkCase c;
    c.Title = "a first entry of area 0 does not end the walk; names equal past 12 characters";
    c.Entries = {
        MakeEntry(1, "ZERO.ZIP", 0, 0x0000),
        MakeEntry(2, "LONG_NAME_OF_MANY.ZIP", 1, 0x0040),
        MakeEntry(3, "LONG_NAME_OF_MANY.ZIP", 1, 0x0040),  // PrevName keeps only 12 characters
        MakeEntry(4, "TWELVE__.ZIP", 1, 0x0000),
        MakeEntry(5, "TWELVE__.ZIP", 1, 0x0040),  // exactly 12: skipped
    };
    c.Written = {2, 3};
    c.Row23 = {ProcessingRow("ZERO.ZIP"), ProcessingRow("LONG_NAME_OF_MANY.ZIP"),
               ProcessingRow("TWELVE__.ZIP")};
    c.Row25 = {AreaRow(" [  1]  Area One" + std::string(24, ' '))};
    cases.push_back(c);
  }
  {
    WalkCase c;
    c.Title = "damaged length bytes stay inside the record";
    FileEntry longName = MakeEntry(1, "X", 2, 0x0040);
    longName.Record[8] = 255;  // reaches past its field: 65 characters are taken
    for (size_t i = 9; i <= 73; ++i) longName.Record[i] = 'N';
    longName.Record[74] = 200;  // description past its field: treated as 60
    FileEntry areaBeyondFile = MakeEntry(2, "Y", 40, 0x0000);  // no record for area 40
    c.Entries = {longName, areaBeyondFile};
    c.Written = {1};
    c.Row23 = {" Processing:  " + std::string(65, 'N') + " ", ProcessingRow("Y")};
    c.Row25 = {AreaRow(" [  2]  Area Two" + std::string(24, ' ')),
               AreaRow(" [ 40]  (unknown area)" + std::string(18, ' '))};
    cases.push_back(c);
  }
  return cases;
}

const std::vector<std::string> AreaNames = {"Area One",  "Area Two",  "Area Three",
                                            "Area Four", "Area Five", "Area Six"};

// Which call of `function` (counting that function only) in a clean run of `entries` is the
// `occurrence`-th one on `name`; 0 if there is none.
uint64_t CallNumber(const std::vector<FileEntry>& entries, uint8_t function,
                    const std::string& name, int occurrence) {
  testkit::TestEnvironment env;
  testkit::WriteFileListStore(env.Dir(), entries);
  StartDosTrace();
  RunSweepInProcess();
  uint64_t calls = 0;
  int seen = 0;
  for (const DosTraceEntry& call : TakeDosTrace()) {
    if (call.Function != function) continue;
    ++calls;
    if (call.Name == name && ++seen == occurrence) return calls;
  }
  return 0;
}

class ProgramRunTest : public ::testing::Test {
 protected:
  void TearDown() override { SetScreenRenderer(SilentRenderer()); }

  testkit::TestEnvironment env_;
};

TEST(HeapReserveTest, LeavesTenThousandOrAllButTwoHundredThousand) {
  const std::pair<uint32_t, int32_t> cases[] = {
      {0, 10000},       {10000, 10000},
      {209999, 10000},  {210000, 10000},
      {210001, 10001},  {500000, 300000},
      {600000, 400000}, {4000000000u, static_cast<int32_t>(4000000000u - 200000u)},
  };
  for (auto [free, reserve] : cases) EXPECT_EQ(ComputeHeapReserve(free), reserve) << free;
}

TEST(ProgramWalkTest, WalkRulesMarksAndStatusLines) {
  for (const WalkCase& c : WalkCases()) {
    SCOPED_TRACE(c.Title);
    testkit::TestEnvironment env;
    testkit::FileListStoreOptions options;
    options.AreaNames = AreaNames;
    options.ItemsPerPage = 2;  // several levels even for a few entries
    testkit::WriteFileListStore(env.Dir(), c.Entries, options);
    // Areas beyond the named ones have no record.
    std::filesystem::resize_file(env.Path("../FILEAREA.DAT"), AreaNames.size() * 303);
    const auto dataBefore = testkit::ReadHostFile(env.Path("ALLFILES.DAT"));
    const auto indexBefore = testkit::ReadHostFile(env.Path("ALLFILES.IX"));
    const auto areasBefore = testkit::ReadHostFile(env.Path("../FILEAREA.DAT"));

    Snapshots.clear();
    SetScreenRenderer(&StatusRecorder);
    StartDosTrace();
    EXPECT_EQ(RunSweepInProcess(), 0);
    EXPECT_EQ(sweep_test::RecordWrites(TakeDosTrace()), c.Written);
    SetScreenRenderer(SilentRenderer());

    const auto data = testkit::ReadHostFile(env.Path("ALLFILES.DAT"));
    ASSERT_EQ(data.size(), dataBefore.size());
    EXPECT_EQ(RecordAt(data, 0), RecordAt(dataBefore, 0));
    for (const FileEntry& entry : c.Entries) {
      const bool written = std::count(c.Written.begin(), c.Written.end(), entry.RecNo) > 0;
      EXPECT_EQ(RecordAt(data, entry.RecNo), written ? SweptRecord(entry.Record) : entry.Record)
          << "record " << entry.RecNo;
    }
    EXPECT_EQ(testkit::ReadHostFile(env.Path("ALLFILES.IX")), indexBefore);
    EXPECT_EQ(testkit::ReadHostFile(env.Path("../FILEAREA.DAT")), areasBefore);

    EXPECT_EQ(Shown(&StatusSnapshot::Row23), c.Row23);
    EXPECT_EQ(Shown(&StatusSnapshot::Row25), c.Row25);
    // Row 24 is written with each area line (just before it) and never otherwise.
    for (const StatusSnapshot& s : Snapshots) {
      if (s.Row25 != std::string(80, ' ')) {
        EXPECT_EQ(s.Row24, Fill(30) + " Currently on area " + Fill(31));
      }
    }
    auto firstSet = [](std::string StatusSnapshot::*row) {
      size_t i = 0;
      while (i < Snapshots.size() && Snapshots[i].*row == std::string(80, ' ')) ++i;
      return i;
    };
    size_t title = firstSet(&StatusSnapshot::Row24), line = firstSet(&StatusSnapshot::Row25);
    EXPECT_TRUE(line == title || line == title + 1) << title << " " << line;
    // The window was cleared at the end of the walk: only the disclaimer is left.
    EXPECT_EQ(WindowText(), Disclaimer);
    EXPECT_TRUE(sweep_test::RowHasAttr(23, ScreenKit.Model.TextAttr));
    EXPECT_EQ(Engine.OpenStoreList, nullptr);
    EXPECT_EQ(OpenDosHandleCount(), 0);
  }
}

// A generated list swept twice: the first sweep writes each off-line entry not marked yet once,
// in key order; the second finds nothing to mark and writes nothing, not even the data file's
// header at the close, and commits nothing: every file keeps its bytes and its time stamps.
TEST_F(ProgramRunTest, OnlyNewlyMarkedEntriesAreWrittenAndASecondSweepWritesNoRecord) {
  testkit::FileListOptions options;
  options.Seed = 5;
  options.EntryCount = 300;
  options.OfflinePercent = 30;
  std::vector<FileEntry> entries = testkit::GenerateFileList(options);
  // Some off-line entries carry the mark already, as after an earlier sweep.
  for (size_t i = 0; i < entries.size(); i += 7) entries[i].Record = SweptRecord(entries[i].Record);
  testkit::WriteFileListStore(env_.Dir(), entries);

  std::vector<FileEntry> inKeyOrder = entries;
  std::stable_sort(inKeyOrder.begin(), inKeyOrder.end(),
                   [](const FileEntry& a, const FileEntry& b) {
                     return testkit::AreaKeyText(a) < testkit::AreaKeyText(b);
                   });
  std::vector<int32_t> expected;
  std::string prevName;
  for (const FileEntry& entry : inKeyOrder) {
    bool repeated = entry.Name.substr(0, 12) == prevName;
    prevName = entry.Name.substr(0, 12);
    if (!repeated && SweptRecord(entry.Record) != entry.Record) expected.push_back(entry.RecNo);
  }
  ASSERT_GT(expected.size(), 20u);

  StartDosTrace();
  EXPECT_EQ(RunSweepInProcess(), 0);
  EXPECT_EQ(sweep_test::RecordWrites(TakeDosTrace()), expected);
  const auto swept = testkit::SnapshotDirectory(env_.Dir());
  for (const FileEntry& entry : entries) {
    const bool written = std::count(expected.begin(), expected.end(), entry.RecNo) > 0;
    EXPECT_EQ(RecordAt(swept.at("ALLFILES.DAT"), entry.RecNo),
              written ? SweptRecord(entry.Record) : entry.Record);
  }

  // Time stamps far in the past, so that a write shows whatever the clock's resolution.
  const std::vector<std::string> files = {"ALLFILES.DAT", "ALLFILES.IX", "../FILEAREA.DAT"};
  for (const std::string& name : files) {
    ASSERT_TRUE(testkit::SetOldModificationTime(env_.Path(name))) << name;
  }
  ResetDosCallCounts();
  StartDosTrace();
  EXPECT_EQ(RunSweepInProcess(), 0);
  for (const DosTraceEntry& call : TakeDosTrace()) {
    EXPECT_NE(call.Function, 0x40) << call.Name << " written at " << call.Position;
    EXPECT_NE(call.Function, 0x68) << call.Name << " committed";
  }
  EXPECT_EQ(GetDosCallCounts().HostWrites, 0u);
  EXPECT_EQ(GetDosCallCounts().HostSyncs, 0u);
  EXPECT_EQ(testkit::SnapshotDirectory(env_.Dir()), swept);
  for (const std::string& name : files)
    EXPECT_TRUE(testkit::HasOldModificationTime(env_.Path(name))) << name;
  EXPECT_EQ(WindowText(), Disclaimer);
}

// Reading ahead changes nothing the sweep does: the same DOS calls in the same order and the
// same files, whether every cache test says the records are not cached (all is told to the
// host) or cached (nothing is).
TEST(ProgramReadAheadTest, TheSweepIsTheSameWithAndWithoutHints) {
  testkit::FileListOptions options;
  options.Seed = 3;
  options.EntryCount = 2000;
  options.OfflinePercent = 25;
  const std::vector<FileEntry> entries = testkit::GenerateFileList(options);
  testkit::FileListStoreOptions storeOptions;
  storeOptions.ItemsPerPage = 7;
  struct SweepTrace {
    std::vector<DosTraceEntry> Trace;
    std::map<std::string, std::vector<uint8_t>> Files;
    uint64_t Hints = 0;
  };
  auto sweepWith = [&](HostCacheAnswer answer) {
    testkit::TestEnvironment env;
    testkit::WriteFileListStore(env.Dir(), entries, storeOptions);
    SetHostCacheAnswer(answer);
    StartDosTrace();
    EXPECT_EQ(RunSweepInProcess(), 0);
    SweepTrace sweep{TakeDosTrace(), testkit::SnapshotDirectory(env.Dir()),
                     GetDosCallCounts().HostHints};
    EXPECT_EQ(WindowText(), Disclaimer);
    return sweep;
  };
  const SweepTrace told = sweepWith(HostCacheAnswer::NeverCached);
  const SweepTrace untold = sweepWith(HostCacheAnswer::AlwaysCached);
  if (testkit::ReadHintsUnavailableReason().empty()) {
    EXPECT_GT(told.Hints, entries.size() / 2);
  } else {
    EXPECT_EQ(told.Hints, 0u) << "a host that takes no hints is told of nothing";
  }
  EXPECT_EQ(untold.Hints, 0u);
  EXPECT_EQ(told.Files, untold.Files);
  ASSERT_EQ(told.Trace.size(), untold.Trace.size());
  for (size_t i = 0; i < told.Trace.size(); ++i) {
    const DosTraceEntry& a = told.Trace[i];
    const DosTraceEntry& b = untold.Trace[i];
    EXPECT_TRUE(a.Function == b.Function && a.SubFunction == b.SubFunction &&
                a.Handle == b.Handle && a.Name == b.Name && a.Position == b.Position &&
                a.Count == b.Count && a.Failed == b.Failed)
        << "call " << i;
  }
}

TEST_F(ProgramRunTest, AStoreWithoutEntriesIsClosedAndLeftAsItWas) {
  testkit::WriteFileListStore(env_.Dir(), {});
  const auto before = testkit::SnapshotDirectory(env_.Dir());
  StartDosTrace();
  EXPECT_EQ(RunSweepInProcess(), 0);
  for (const DosTraceEntry& call : TakeDosTrace()) {
    EXPECT_FALSE(call.Function == 0x40 && call.Name.find("ALLFILES.DAT") != std::string::npos &&
                 call.Position != 0)
        << "a record was written at " << call.Position;
  }
  EXPECT_EQ(testkit::SnapshotDirectory(env_.Dir()), before);
  EXPECT_EQ(WindowText(), Disclaimer);
  EXPECT_EQ(OpenDosHandleCount(), 0);
}

TEST_F(ProgramRunTest, TooSmallAHeapForThePageBufferEndsWithItsCode) {
  testkit::WriteFileListStore(env_.Dir(), {MakeEntry(1, "A.ZIP", 1, 0x40)});
  const auto before = testkit::SnapshotDirectory(env_.Dir());
  // 25000 free bytes less the 10000 reserve leave room for six frames; eight are needed.
  EXPECT_EQ(RunSweepInProcess(25000), 0);
  EXPECT_EQ(WindowText(), "Error:  10000");
  EXPECT_EQ(ScreenKit.Model.CursorRow, 3);
  EXPECT_EQ(testkit::SnapshotDirectory(env_.Dir()), before);
}

TEST_F(ProgramRunTest, OpenIsTriedFiveTimesThenGivenUp) {
  // A data file whose header names more keys than a store can have never opens.
  testkit::DataFileHeader header;
  header.RecordLength = 2339;
  header.KeyCount = 11;
  testkit::WriteHostFile(env_.Path("ALLFILES.DAT"), testkit::MakeDataFile(header));
  testkit::WriteHostFile(env_.Path("ALLFILES.IX"), {1, 2, 3});
  testkit::WriteHostFile(env_.Path("../FILEAREA.DAT"), std::vector<uint8_t>(303, 0));
  const auto before = testkit::SnapshotDirectory(env_.Dir());

  StartDosTrace();
  EXPECT_EQ(RunSweepInProcess(), 0);
  int dataOpens = 0;
  for (const DosTraceEntry& call : TakeDosTrace()) {
    if (call.Function == 0x3D && call.Name == "ALLFILES.DAT") ++dataOpens;
  }
  EXPECT_EQ(dataOpens, OpenAttempts);
  EXPECT_EQ(WindowText(), "Files could not be opened. Program aborting.");
  EXPECT_EQ(testkit::SnapshotDirectory(env_.Dir()), before);
  EXPECT_EQ(Engine.OpenStoreList, nullptr);
}

TEST_F(ProgramRunTest, AFailedOpenIsTriedAgainAndTheSweepRuns) {
  std::vector<FileEntry> entries = {MakeEntry(1, "A.ZIP", 1, 0x40), MakeEntry(2, "B.ZIP", 1, 0)};
  uint64_t firstAttempt = CallNumber(entries, 0x3D, "ALLFILES.DAT", 1);
  ASSERT_GT(firstAttempt, 0u);
  testkit::TestEnvironment env;
  testkit::WriteFileListStore(env.Dir(), entries);
  ArmDosFault({firstAttempt, 0x3D, DosFaultKind::DosError, 5});
  StartDosTrace();
  EXPECT_EQ(RunSweepInProcess(), 0);
  EXPECT_TRUE(DosFaultFired());
  int dataOpens = 0;
  for (const DosTraceEntry& call : TakeDosTrace()) {
    if (call.Function == 0x3D && call.Name == "ALLFILES.DAT") ++dataOpens;
  }
  EXPECT_EQ(dataOpens, 2);
  const auto data = testkit::ReadHostFile(env.Path("ALLFILES.DAT"));
  for (const FileEntry& entry : entries)
    EXPECT_EQ(RecordAt(data, entry.RecNo), SweptRecord(entry.Record));
  EXPECT_EQ(WindowText(), Disclaimer);
}

TEST_F(ProgramRunTest, AFailedFirstStepDoesNotEndTheWalk) {
  std::vector<FileEntry> entries = {MakeEntry(1, "A.ZIP", 1, 0x40), MakeEntry(2, "B.ZIP", 1, 0x40),
                                    MakeEntry(3, "C.ZIP", 1, 0x40)};
  // The data file's reads: its header at the open, then the first entry's record.
  uint64_t firstRecordRead = CallNumber(entries, 0x3F, "ALLFILES.DAT", 2);
  ASSERT_GT(firstRecordRead, 0u);
  testkit::TestEnvironment env;
  testkit::WriteFileListStore(env.Dir(), entries);
  ArmDosFault({firstRecordRead, 0x3F, DosFaultKind::DosError, 5});
  EXPECT_EQ(RunSweepInProcess(), 0);
  EXPECT_TRUE(DosFaultFired());
  const auto data = testkit::ReadHostFile(env.Path("ALLFILES.DAT"));
  EXPECT_EQ(RecordAt(data, 1), entries[0].Record);
  EXPECT_EQ(RecordAt(data, 2), SweptRecord(entries[1].Record));
  EXPECT_EQ(RecordAt(data, 3), SweptRecord(entries[2].Record));
  EXPECT_EQ(WindowText(), Disclaimer);
}

TEST_F(ProgramRunTest, AStoreWithoutKeyTwoIsNotWalked) {
  // One key only: the rewind of key 2 is refused (10164), which the run says before the
  // disclaimer, so that it is not taken for a list swept; the exit handler closes the store.
  sweep_test::WriteStoreWithoutKeyTwo(env_);
  const auto before = testkit::SnapshotDirectory(env_.Dir());
  EXPECT_EQ(RunSweepInProcess(), 0);
  EXPECT_EQ(WindowText(), "Sweep stopped early: engine error 10164 (no such key)\n" + Disclaimer);
  EXPECT_EQ(testkit::SnapshotDirectory(env_.Dir()), before);
  EXPECT_EQ(Engine.OpenStoreList, nullptr);
}

TEST_F(ProgramRunTest, AFailedWriteStopsTheWalkWithItsCode) {
  std::vector<FileEntry> entries = {MakeEntry(1, "A.ZIP", 1, 0x40), MakeEntry(2, "B.ZIP", 1, 0x40),
                                    MakeEntry(3, "C.ZIP", 1, 0x40)};
  testkit::WriteFileListStore(env_.Dir(), entries);
  // Writes to the data file: the first entry's length byte and characters (one sector, one
  // write), then the second's, which meet a full disk after 10 bytes, the new length among
  // them: the old length byte is put back, and the next sweep marks the entry exactly.
  ArmDosFault({2, 0x40, DosFaultKind::ShortCount, 10});
  EXPECT_EQ(RunSweepInProcess(), 0);
  EXPECT_EQ(WindowText(),
            "Sweep stopped early: engine error 10075 (the disk is full)\n" + Disclaimer);
  auto data = testkit::ReadHostFile(env_.Path("ALLFILES.DAT"));
  EXPECT_EQ(RecordAt(data, 1), SweptRecord(entries[0].Record));
  EXPECT_EQ(RecordAt(data, 2)[74], entries[1].Record[74]);
  EXPECT_EQ(RecordAt(data, 3), entries[2].Record);
  EXPECT_EQ(OpenDosHandleCount(), 0);
  EXPECT_EQ(RunSweepInProcess(), 0);
  data = testkit::ReadHostFile(env_.Path("ALLFILES.DAT"));
  for (const FileEntry& entry : entries) {
    EXPECT_EQ(RecordAt(data, entry.RecNo), SweptRecord(entry.Record)) << entry.RecNo;
  }
}

// Off-line entries not marked yet, descriptions of every length from 0 to 59, each at a record
// whose description field straddles a 512-byte sector of the data file, so that every length
// byte is held for a commit: `count` of them, in record order.
std::vector<FileEntry> StraddlingOfflineEntries(int count) {
  std::vector<FileEntry> entries;
  for (int32_t r = 1; static_cast<int>(entries.size()) < count; ++r) {
    const int64_t field = int64_t{r} * 2339 + 74;
    if (field / 512 == (field + 60) / 512) continue;
    char name[16];
    std::snprintf(name, sizeof name, "F%07d.ZIP", r);
    entries.push_back(MakeEntry(r, name, 1, 0x40, std::string(static_cast<size_t>(r % 60), 'd')));
  }
  return entries;
}

// A length byte in another sector than its characters waits for a commit of them: batches of
// at most HeldLengthLimit entries, each behind a commit of the data file, and one more commit
// after the last, so that a sweep that ends has every mark on disk. A length byte in the
// characters' own sector follows them at once. A dry run commits nothing.
TEST_F(ProgramRunTest, LengthBytesInAnotherSectorWaitForACommit) {
  const std::vector<FileEntry> entries =
      StraddlingOfflineEntries(static_cast<int>(HeldLengthLimit) + 100);
  testkit::WriteFileListStore(env_.Dir(), entries);
  const auto before = testkit::SnapshotDirectory(env_.Dir());

  RunOptions dry;
  dry.DryRun = true;
  StartDosTrace();
  EXPECT_EQ(RunSweepInProcess(600000, dry), 0);
  for (const DosTraceEntry& call : TakeDosTrace()) {
    EXPECT_NE(call.Function, 0x68);
    EXPECT_NE(call.Function, 0x40);
  }
  EXPECT_EQ(testkit::SnapshotDirectory(env_.Dir()), before);

  ResetDosCallCounts();
  StartDosTrace();
  EXPECT_EQ(RunSweepInProcess(), 0);
  const auto trace = TakeDosTrace();
  // Each batch: its entries' characters, a commit, their length bytes.
  std::vector<std::string> shape;
  for (const DosTraceEntry& call : trace) {
    if (call.Name != "ALLFILES.DAT" || (call.Function != 0x40 && call.Function != 0x68)) continue;
    const std::string step = call.Function == 0x68        ? "commit"
                             : call.Position % 2339 == 74 ? "lengths"
                                                          : "characters";
    if (shape.empty() || shape.back() != step) shape.push_back(step);
  }
  const std::vector<std::string> expected = {"characters", "commit",  "lengths", "characters",
                                             "commit",     "lengths", "commit"};
  EXPECT_EQ(shape, expected);
  EXPECT_EQ(sweep_test::RecordWrites(trace).size(), entries.size());
  EXPECT_EQ(GetDosCallCounts().HostSyncs, 3u);
  EXPECT_EQ(Sweep.Held.Commits, 3u);
  auto data = testkit::ReadHostFile(env_.Path("ALLFILES.DAT"));
  for (const FileEntry& entry : entries) {
    ASSERT_EQ(RecordAt(data, entry.RecNo), SweptRecord(entry.Record)) << entry.RecNo;
  }
  EXPECT_EQ(WindowText(), Disclaimer);

  // Entries whose description lies in one sector: each written in one write from its length
  // byte to its last changed character, and one commit at the end.
  testkit::TestEnvironment inOneSector;
  std::vector<FileEntry> plain;
  for (int32_t r = 1; plain.size() < 40; ++r) {
    const int64_t field = int64_t{r} * 2339 + 74;
    if (field / 512 != (field + 60) / 512) continue;
    plain.push_back(MakeEntry(r, "P" + std::to_string(1000 + r) + ".ZIP", 1, 0x40, "short"));
  }
  testkit::WriteFileListStore(inOneSector.Dir(), plain);
  StartDosTrace();
  EXPECT_EQ(RunSweepInProcess(), 0);
  std::vector<std::pair<uint8_t, int64_t>> calls;  // function, offset in the record
  for (const DosTraceEntry& call : TakeDosTrace()) {
    if (call.Name == "ALLFILES.DAT" && (call.Function == 0x40 || call.Function == 0x68)) {
      calls.emplace_back(call.Function, call.Function == 0x40 ? call.Position % 2339 : 0);
    }
  }
  std::vector<std::pair<uint8_t, int64_t>> expectedCalls(plain.size(), {0x40, 74});
  expectedCalls.emplace_back(0x68, 0);
  EXPECT_EQ(calls, expectedCalls);
  data = testkit::ReadHostFile(inOneSector.Path("ALLFILES.DAT"));
  for (const FileEntry& entry : plain) {
    ASSERT_EQ(RecordAt(data, entry.RecNo), SweptRecord(entry.Record)) << entry.RecNo;
  }

  // Descriptions of 60 characters keep their length byte: only the mark's characters are
  // written, and the walk still ends with a commit of them.
  testkit::TestEnvironment fullLength;
  const std::vector<FileEntry> full = {MakeEntry(1, "A.ZIP", 1, 0x40, std::string(60, 'x')),
                                       MakeEntry(2, "B.ZIP", 1, 0x40, std::string(60, 'y'))};
  testkit::WriteFileListStore(fullLength.Dir(), full);
  StartDosTrace();
  EXPECT_EQ(RunSweepInProcess(), 0);
  calls.clear();
  for (const DosTraceEntry& call : TakeDosTrace()) {
    if (call.Name == "ALLFILES.DAT" && (call.Function == 0x40 || call.Function == 0x68)) {
      calls.emplace_back(call.Function, call.Function == 0x40 ? call.Position % 2339 : 0);
    }
  }
  EXPECT_EQ(calls, (std::vector<std::pair<uint8_t, int64_t>>{{0x40, 123}, {0x40, 123}, {0x68, 0}}));
  data = testkit::ReadHostFile(fullLength.Path("ALLFILES.DAT"));
  for (const FileEntry& entry : full) {
    EXPECT_EQ(RecordAt(data, entry.RecNo), SweptRecord(entry.Record)) << entry.RecNo;
  }
}

// A commit that fails stops the walk with the file layer's code; the held length bytes are
// not written (each entry keeps its old length over its new characters), and the next sweep
// completes every entry. A batch of a few hundred has the same two commits as the program's
// own batch on a store of a few hundred entries more.
TEST_F(ProgramRunTest, AFailedCommitStopsTheWalkAndWritesNoLengthByte) {
  constexpr size_t Batch = 256;
  RunOptions options;
  options.HeldLengthBatch = Batch;
  const std::vector<FileEntry> entries = StraddlingOfflineEntries(static_cast<int>(Batch) + 100);
  struct Case {
    const char* What;
    uint64_t AtCommit;
    DosFaultKind Kind;
    uint16_t Code;
    uint16_t Result;
    size_t LengthsWritten;  // entries whose length byte reached the file
  } const cases[] = {
      {"first batch, invalid handle", 1, DosFaultKind::DosError, 6, 9904, 0},
      {"first batch, access denied", 1, DosFaultKind::DosError, 5, 10140, 0},
      {"first batch, drive not ready", 1, DosFaultKind::CriticalError, 2, 10110, 0},
      {"last batch", 2, DosFaultKind::DosError, 5, 10140, Batch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    testkit::TestEnvironment env;
    testkit::WriteFileListStore(env.Dir(), entries);
    ArmDosFault({c.AtCommit, 0x68, c.Kind, c.Code});
    EXPECT_EQ(RunSweepInProcess(600000, options), 0);
    EXPECT_TRUE(DosFaultFired());
    EXPECT_EQ(WindowText(),
              "Sweep stopped early: " + EngineErrorText(c.Result) + "\n" + Disclaimer);
    auto data = testkit::ReadHostFile(env.Path("ALLFILES.DAT"));
    size_t lengths = 0;
    for (const FileEntry& entry : entries) {
      if (RecordAt(data, entry.RecNo)[74] != entry.Record[74]) ++lengths;
    }
    EXPECT_EQ(lengths, c.LengthsWritten);
    EXPECT_EQ(Engine.OpenStoreList, nullptr);
    EXPECT_EQ(OpenDosHandleCount(), 0);

    EXPECT_EQ(RunSweepInProcess(600000, options), 0);
    EXPECT_EQ(WindowText(), Disclaimer);
    data = testkit::ReadHostFile(env.Path("ALLFILES.DAT"));
    for (const FileEntry& entry : entries) {
      ASSERT_EQ(RecordAt(data, entry.RecNo), SweptRecord(entry.Record)) << entry.RecNo;
    }
  }
}

// The sweep reads only the first bytes of each entry, but an entry that the end of the data
// file cuts short stops the walk all the same, before anything of it is shown or written.
TEST_F(ProgramRunTest, AnEntryCutShortByTheEndOfTheFileStopsTheWalk) {
  std::vector<FileEntry> entries = {MakeEntry(1, "A.ZIP", 1, 0x40), MakeEntry(2, "C.ZIP", 1, 0x40),
                                    MakeEntry(3, "B.ZIP", 1, 0x40)};
  testkit::WriteFileListStore(env_.Dir(), entries);
  std::filesystem::resize_file(env_.Path("ALLFILES.DAT"), 3 * 2339 + 400);
  const auto before = testkit::ReadHostFile(env_.Path("ALLFILES.DAT"));
  Snapshots.clear();
  SetScreenRenderer(&StatusRecorder);
  EXPECT_EQ(RunSweepInProcess(), 0);
  SetScreenRenderer(SilentRenderer());
  EXPECT_EQ(WindowText(),
            "Sweep stopped early: engine error 10070 (the file ends early)\n" + Disclaimer);
  EXPECT_EQ(Shown(&StatusSnapshot::Row23), (std::vector<std::string>{ProcessingRow("A.ZIP")}));
  const auto data = testkit::ReadHostFile(env_.Path("ALLFILES.DAT"));
  ASSERT_EQ(data.size(), before.size());
  EXPECT_EQ(RecordAt(data, 1), SweptRecord(entries[0].Record));
  EXPECT_EQ(RecordAt(data, 2), entries[1].Record);
  EXPECT_TRUE(std::equal(data.begin() + 3 * 2339, data.end(), before.begin() + 3 * 2339));
  EXPECT_EQ(OpenDosHandleCount(), 0);
}

TEST_F(ProgramRunTest, AnAreaWithoutARecordIsShownAsUnknown) {
  std::vector<FileEntry> entries = {MakeEntry(1, "A.ZIP", 2, 0x40), MakeEntry(2, "B.ZIP", 3, 0x40)};
  testkit::WriteFileListStore(env_.Dir(), entries);
  testkit::WriteHostFile(env_.Path("../FILEAREA.DAT"), {});  // exists, holds no record
  Snapshots.clear();
  SetScreenRenderer(&StatusRecorder);
  EXPECT_EQ(RunSweepInProcess(), 0);
  SetScreenRenderer(SilentRenderer());
  EXPECT_EQ(Shown(&StatusSnapshot::Row25),
            (std::vector<std::string>{AreaRow(" [  2]  (unknown area)" + std::string(18, ' ')),
                                      AreaRow(" [  3]  (unknown area)" + std::string(18, ' '))}));
  const auto data = testkit::ReadHostFile(env_.Path("ALLFILES.DAT"));
  for (const FileEntry& entry : entries)
    EXPECT_EQ(RecordAt(data, entry.RecNo), SweptRecord(entry.Record));
}

// A drive that goes away while the area's record is read stops the walk at the engine's next
// file step: the run time's pending result reaches the engine. For an entry to be marked that
// step is its own write; an entry on line is not written, and the next entry's read stops the
// walk before anything of it is written.
TEST_F(ProgramRunTest, ADriveNotReadyOnTheAreaFileStopsTheWalk) {
  for (uint16_t flags : {uint16_t{0x40}, uint16_t{0x00}}) {
    SCOPED_TRACE(flags);
    std::vector<FileEntry> entries = {MakeEntry(1, "A.ZIP", 1, 0x40),
                                      MakeEntry(2, "B.ZIP", 2, flags),
                                      MakeEntry(3, "C.ZIP", 2, 0x40)};
    // The second open of the area file is its reopen for area 2.
    uint64_t reopen = CallNumber(entries, 0x3D, "..\\Filearea.dat", 2);
    ASSERT_GT(reopen, 0u);
    testkit::TestEnvironment env;
    testkit::WriteFileListStore(env.Dir(), entries);
    ArmDosFault({reopen, 0x3D, DosFaultKind::CriticalError, 2});
    StartDosTrace();
    EXPECT_EQ(RunSweepInProcess(), 0);
    EXPECT_EQ(sweep_test::RecordWrites(TakeDosTrace()), std::vector<int32_t>{1});
    EXPECT_TRUE(DosFaultFired());
    EXPECT_EQ(WindowText(),
              "Sweep stopped early: engine error 10110 (the drive is not ready)\n" + Disclaimer);
    const auto data = testkit::ReadHostFile(env.Path("ALLFILES.DAT"));
    EXPECT_EQ(RecordAt(data, 1), SweptRecord(entries[0].Record));
    EXPECT_EQ(RecordAt(data, 2), entries[1].Record);
    EXPECT_EQ(RecordAt(data, 3), entries[2].Record);
    EXPECT_EQ(Engine.OpenStoreList, nullptr);
  }
}

// ---- Every failure in turn -------------------------------------------------------------

std::vector<FileEntry> FaultStore() {
  testkit::FileListOptions options;
  options.Seed = 11;
  options.EntryCount = 40;
  options.AreaCount = 4;
  options.OfflinePercent = 40;
  options.RepeatNamePercent = 10;
  return testkit::GenerateFileList(options);
}

const std::vector<std::string> EndingsOfARun = {
    std::string(std::end(testkit::DisclaimerLines)[-1]),
    "Files could not be opened. Program aborting.",
    "Your FILEAREA.DAT file must be in the parent dir",
    "ALLFILES.DAT not found",
    "ALLFILES.IX not found",
};

// Whether `record` is `original` as it was, as the sweep writes it, or with its write-back cut
// short: then only description characters changed, under the old length byte, and sweeping
// the record again gives exactly what the sweep writes.
bool AsBeforeOrSwept(const std::vector<uint8_t>& record, const std::vector<uint8_t>& original) {
  const std::vector<uint8_t> swept = SweptRecord(original);
  if (record == original || record == swept) return true;
  if (record.size() != original.size() || record[74] != original[74]) return false;
  for (size_t i = 0; i < record.size(); ++i) {
    if ((i < 75 || i > 134) && record[i] != original[i]) return false;
  }
  return SweptRecord(record) == swept;
}

// After a run under a fault: exit 0 with one of the run's endings, nothing open, every
// record as it was, as the sweep writes it or cut short in a way the next sweep completes
// (AsBeforeOrSwept), and no other byte of any file changed.
void CheckRunUnderFault(const testkit::TestEnvironment& env, const std::vector<FileEntry>& entries,
                        const std::map<std::string, std::vector<uint8_t>>& before,
                        const std::vector<uint8_t>& areasBefore, int exitCode,
                        const std::string& what) {
  EXPECT_EQ(exitCode, 0) << what;
  std::string text = WindowText();
  bool known = text.rfind("Error:  ", 0) == 0;
  for (const std::string& ending : EndingsOfARun) {
    known = known || (text.size() >= ending.size() &&
                      text.compare(text.size() - ending.size(), ending.size(), ending) == 0);
  }
  EXPECT_TRUE(known) << what << ": " << text;
  EXPECT_EQ(Engine.OpenStoreList, nullptr) << what;
  IOResult();
  CloseFile(Sweep.AreaFile);  // the operating system closes it at a real exit
  EXPECT_EQ(OpenDosHandleCount(), 0) << what;

  auto after = testkit::SnapshotDirectory(env.Dir());
  ASSERT_EQ(after.size(), before.size()) << what;
  EXPECT_EQ(after.at("ALLFILES.IX"), before.at("ALLFILES.IX")) << what;
  const auto& data = after.at("ALLFILES.DAT");
  const auto& original = before.at("ALLFILES.DAT");
  ASSERT_EQ(data.size(), original.size()) << what;
  EXPECT_EQ(RecordAt(data, 0), RecordAt(original, 0)) << what;
  for (const FileEntry& entry : entries) {
    auto record = RecordAt(data, entry.RecNo);
    EXPECT_TRUE(AsBeforeOrSwept(record, entry.Record)) << what << ": record " << entry.RecNo;
  }
  EXPECT_EQ(testkit::ReadHostFile(env.Path("../FILEAREA.DAT")), areasBefore) << what;
}

TEST(ProgramRunFaultTest, EveryDosCallFailedInTurn) {
  const std::vector<FileEntry> entries = FaultStore();
  testkit::FileListStoreOptions storeOptions;
  storeOptions.ItemsPerPage = 3;
  // The store is written once; each run under a fault starts from a copy of its bytes.
  std::map<std::string, std::vector<uint8_t>> before;
  std::vector<uint8_t> areasBefore;
  uint64_t calls = 0;
  {
    testkit::TestEnvironment env;
    testkit::WriteFileListStore(env.Dir(), entries, storeOptions);
    before = testkit::SnapshotDirectory(env.Dir());
    areasBefore = testkit::ReadHostFile(env.Path("../FILEAREA.DAT"));
    ResetDosCallCounts();
    ASSERT_EQ(RunSweepInProcess(), 0);
    calls = GetDosCallCounts().Calls;
    ASSERT_EQ(WindowText(), Disclaimer);
  }
  ASSERT_GT(calls, 100u);
  const DosFault faults[] = {
      {1, 0, DosFaultKind::DosError, 5},
      {1, 0, DosFaultKind::ShortCount, 7},
      {1, 0, DosFaultKind::CriticalError, 2},
  };
  for (const DosFault& kind : faults) {
    for (uint64_t n = 1; n <= calls; ++n) {
      testkit::TestEnvironment env;
      for (const auto& [name, bytes] : before) testkit::WriteHostFile(env.Path(name), bytes);
      testkit::WriteHostFile(env.Path("../FILEAREA.DAT"), areasBefore);
      DosFault fault = kind;
      fault.AtCall = n;
      ArmDosFault(fault);
      // With the look-ahead at work throughout, so that it meets every failure too.
      SetHostCacheAnswer(HostCacheAnswer::NeverCached);
      int code = RunSweepInProcess();
      std::string what = "fault kind " + std::to_string(static_cast<int>(kind.Kind)) + " at call " +
                         std::to_string(n);
      EXPECT_TRUE(DosFaultFired()) << what;
      CheckRunUnderFault(env, entries, before, areasBefore, code, what);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(ProgramRunFaultTest, EveryHeapRoomTestFailedInTurn) {
  const std::vector<FileEntry> entries = FaultStore();
  uint64_t roomTests = 0;
  {
    testkit::TestEnvironment env;
    testkit::WriteFileListStore(env.Dir(), entries);
    uint64_t start = HeapRoomTestCount();
    ASSERT_EQ(RunSweepInProcess(), 0);
    roomTests = HeapRoomTestCount() - start;
  }
  ASSERT_GT(roomTests, 0u);
  for (uint64_t n = 1; n <= roomTests; ++n) {
    testkit::TestEnvironment env;
    testkit::WriteFileListStore(env.Dir(), entries);
    const auto before = testkit::SnapshotDirectory(env.Dir());
    const auto areasBefore = testkit::ReadHostFile(env.Path("../FILEAREA.DAT"));
    ArmHeapRoomFailure(n);
    int code = RunSweepInProcess();
    CheckRunUnderFault(env, entries, before, areasBefore, code, "room test " + std::to_string(n));
    // Only the page buffer outlives the run.
    EXPECT_EQ(HeapLiveBlockCount(), 2u * Engine.SlotCount) << "room test " << n;
    if (::testing::Test::HasFailure()) return;
  }
}

// What one whole run did, as far as anything outside the program can tell.
struct WholeRun {
  int Code = -1;
  std::string Window;
  std::vector<std::string> Calls;  // the DOS trace
  std::vector<std::string> Hints;  // the read-ahead's hints to the host
  std::string Counts;              // DosCallCounts
  std::map<std::string, std::vector<uint8_t>> Files;
  size_t LiveBlocks = 0;
  int Descriptors = 0;  // host descriptors open as the run starts
  bool Fired = false;
  uint32_t EmsCalls = 0;  // calls of the expanded-memory manager
};

std::string CallText(const DosTraceEntry& call) {
  return std::to_string(call.Function) + " " + std::to_string(call.SubFunction) + " " +
         std::to_string(call.Handle) + " " + call.Name + " " + std::to_string(call.Position) + " " +
         std::to_string(call.Count) + (call.Failed ? " failed" : "");
}

std::string CountsText(const DosCallCounts& counts) {
  return std::to_string(counts.Calls) + " " + std::to_string(counts.HostReads) + " " +
         std::to_string(counts.HostWrites) + " " + std::to_string(counts.HostSeeks) + " " +
         std::to_string(counts.HostSyncs) + " " + std::to_string(counts.HostHints) + " " +
         std::to_string(counts.HostProbes) + " " + std::to_string(counts.HostPeeks);
}

// One run in a fresh test environment on the fault store, traced throughout. A faulted run
// has the expanded-memory manager installed and a drive that stops being ready in the
// middle of the walk; a clean run has neither. Nothing is reset here but by the environment.
WholeRun RunOnFaultStore(bool faulted) {
  testkit::TestEnvironment env;
  testkit::WriteFileListStore(env.Dir(), FaultStore());
  WholeRun run;
  run.Descriptors = testkit::HostDescriptorCount();
  if (faulted) {
    InstallEmsManager(EmsManagerSettings{});
    ArmDosFault({60, 0, DosFaultKind::CriticalError, 2});
  }
  // The host's own cache answers would vary from run to run, and so would the memory it has
  // to spare: with none, the walk tells the host of its records one by one.
  SetHostCacheAnswer(HostCacheAnswer::NeverCached);
  testkit::ReportSpareMemory(0);
  StartDosTrace();
  StartHintTrace();
  run.Code = RunSweepInProcess();
  for (const DosTraceEntry& call : TakeDosTrace()) run.Calls.push_back(CallText(call));
  for (const HostHint& hint : TakeHintTrace()) {
    run.Hints.push_back(std::to_string(hint.Handle) + " " + std::to_string(hint.Position) + " " +
                        std::to_string(hint.Length));
  }
  run.Counts = CountsText(GetDosCallCounts());
  run.Fired = DosFaultFired();
  run.Window = WindowText();
  run.Files = testkit::SnapshotDirectory(env.Dir());
  run.Files["../FILEAREA.DAT"] = testkit::ReadHostFile(env.Path("../FILEAREA.DAT"));
  run.LiveBlocks = HeapLiveBlockCount();
  for (int function = 0x40; function <= 0x5F; ++function) {
    run.EmsCalls += EmsFunctionCallCount(static_cast<uint8_t>(function));
  }
  return run;
}

// Everything a run leaves in the process is put back by the test environment: clean runs and
// faulted runs in turn, each on the same store, give the same result as the first run of their
// kind (the same DOS calls, hints, counts, screen, files and heap, and no host descriptor left
// behind), whatever ran before them.
TEST(ProgramRunFaultTest, RunsInOneProcessGiveTheSameResultWhateverRanBefore) {
  std::vector<WholeRun> clean, faulted;
  for (int round = 0; round < 2; ++round) {
    clean.push_back(RunOnFaultStore(false));
    faulted.push_back(RunOnFaultStore(true));
  }
  EXPECT_EQ(clean[0].Code, 0);
  EXPECT_FALSE(clean[0].Fired);
  EXPECT_EQ(clean[0].Window, Disclaimer);
  EXPECT_EQ(clean[0].Hints.empty(), !testkit::ReadHintsUnavailableReason().empty());
  EXPECT_EQ(faulted[0].Code, 0);
  EXPECT_TRUE(faulted[0].Fired);
  EXPECT_GT(faulted[0].EmsCalls, 0u);
  EXPECT_EQ(faulted[0].Window.rfind(
                "Sweep stopped early: engine error 10110 (the drive is not ready)", 0),
            0u)
      << faulted[0].Window;
  EXPECT_NE(faulted[0].Files, clean[0].Files);
  for (const auto* kind : {&clean, &faulted}) {
    const WholeRun& first = kind->front();
    const WholeRun& again = kind->back();
    const std::string what = kind == &clean ? "clean run" : "faulted run";
    EXPECT_EQ(again.Code, first.Code) << what;
    EXPECT_EQ(again.Fired, first.Fired) << what;
    EXPECT_EQ(again.Window, first.Window) << what;
    EXPECT_EQ(again.Calls, first.Calls) << what;
    EXPECT_EQ(again.Hints, first.Hints) << what;
    EXPECT_EQ(again.Counts, first.Counts) << what;
    EXPECT_EQ(again.Files, first.Files) << what;
    EXPECT_EQ(again.LiveBlocks, first.LiveBlocks) << what;
    EXPECT_EQ(again.EmsCalls, first.EmsCalls) << what;
    EXPECT_EQ(again.Descriptors, clean[0].Descriptors) << what;
  }
  EXPECT_EQ(faulted[0].Descriptors, clean[0].Descriptors);
}

// A stop asked for by SIGTERM ends the walk after the entry in hand, as at its normal end, and
// the run says that it stopped early.
TEST(ProgramRunStopTest, AStopRequestEndsTheWalkAfterTheFirstEntry) {
  if (const std::string why = testkit::StopSignalUnavailableReason(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  testkit::TestEnvironment env;
  std::vector<FileEntry> entries = {MakeEntry(1, "A.ZIP", 1, 0x40), MakeEntry(2, "B.ZIP", 1, 0x40)};
  testkit::WriteFileListStore(env.Dir(), entries);
  // In a child process, which alone takes the signal and keeps the stop handlers.
  EXPECT_EXIT(
      {
        ChooseScreenRenderer();
        SetScreenRenderer(SilentRenderer());
        std::raise(SIGTERM);
        RunSweepInProcess();
        std::exit(WindowText() == "Sweep stopped early: interrupted\n" + Disclaimer &&
                          Engine.OpenStoreList == nullptr
                      ? 0
                      : 1);
      },
      ::testing::ExitedWithCode(0), "");
  const auto data = testkit::ReadHostFile(env.Path("ALLFILES.DAT"));
  EXPECT_EQ(RecordAt(data, 1), SweptRecord(entries[0].Record));
  EXPECT_EQ(RecordAt(data, 2), entries[1].Record);
}

}  // namespace
