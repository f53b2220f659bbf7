// Whole runs of the program (start, open with the replay of a pending save file, the walk,
// the close) under one failure each: every DOS call failed in turn with every kind of DOS
// fault, every host call failed in turn below the emulated DOS, every heap allocation refused
// in turn. The store's key-2 tree has more pages than the page buffer has frames, so the walk
// evicts pages, and its leaves are restored by the save file. After each faulted run: exit 0
// with one of the program's messages, no heap block or handle left, and every file either as
// it was, as an undisturbed run leaves it, or, byte by byte, between the two (each record of
// the data file whole); then a clean rerun must leave the files exactly as one undisturbed
// run does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "platform/base/little_endian.h"
#include "platform/dos/emulated_dos.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"
#include "sweep/sweep_state.h"
#include "sweep_fixture.h"
#include "testkit/filelist.h"
#include "testkit/host_faults.h"
#include "testkit/savefile_writer.h"
#include "testkit/test_environment.h"

using namespace offsweep;

namespace {

using testkit::Bytes;
using Files = std::map<std::string, Bytes>;  // STORE's files, and "../FILEAREA.DAT"

const std::string AreaFileName = "../FILEAREA.DAT";
const std::string DataFileName = "ALLFILES.DAT";
const std::string IndexFileName = "ALLFILES.IX";
const std::string SaveFileName = "ALLFILES.DIA";
constexpr size_t RecordLength = 2339;

// Room for nine page frames above the run's 10,000-byte reserve.
constexpr uint32_t HeapForNineFrames = 10000 + 9 * 2472 + 500;

const std::string MakerLine = "Quenby Systems, P.O. Box 1701, Harrisburg, PA 17105";
const std::string StoppedEarly = "Sweep stopped early: engine error ";
const std::string NotOpened = "Files could not be opened. Program aborting.";
const std::string NoStart = "Error:  ";
// A name that DOS does not report (for any reason) is taken as missing.
const std::string MissingFiles[] = {"Your FILEAREA.DAT file must be in the parent dir",
                                    "ALLFILES.DAT not found", "ALLFILES.IX not found"};

// What one run did.
struct RunOutcome {
  int ExitCode = -1;
  std::string Text;  // the screen's window at the end
  Files After;
  uint32_t LeftBlocks = 0;  // heap blocks live beyond the page buffer
  int LeftHandles = 0;      // DOS handles open once the area file is closed
  bool StoreLeftOpen = false;
  int Frames = 0;
  bool DosFaultFired = false;
  bool HostFaultFired = false;
  std::vector<DosTraceEntry> Trace;  // when the run was traced
};

void Lay(const testkit::TestEnvironment& env, const Files& files) {
  for (const auto& [name, bytes] : files) testkit::WriteHostFile(env.Path(name), bytes);
}

Files Snapshot(const testkit::TestEnvironment& env) {
  Files files = testkit::SnapshotDirectory(env.Dir());
  files[AreaFileName] = testkit::ReadHostFile(env.Path(AreaFileName));
  return files;
}

// Runs the program on `files`, with `arm` (if any) called just before the run to set up a
// failure.
RunOutcome RunProgramOn(const Files& files, const std::function<void()>& arm = nullptr) {
  testkit::TestEnvironment env(DefaultHeapCapacity, testkit::MemoryBackedDirectory());
  Lay(env, files);
  if (arm) arm();
  RunOutcome outcome;
  outcome.ExitCode = sweep_test::RunSweepInProcess(HeapForNineFrames);
  outcome.DosFaultFired = DosFaultFired();
  outcome.HostFaultFired = testkit::HostFaultFired();
  outcome.Trace = TakeDosTrace();
  DisarmDosFault();
  testkit::DisarmHostFault();
  DisarmHeapGetFailure();
  DisarmHeapRoomFailure();
  outcome.Text = sweep_test::WindowText();
  outcome.StoreLeftOpen = Engine.OpenStoreList != nullptr;
  outcome.Frames = Engine.SlotCount;
  // Only the page buffer outlives a run (two blocks a frame).
  outcome.LeftBlocks = HeapLiveBlockCount() - 2u * Engine.SlotCount;
  IOResult();
  CloseFile(Sweep.AreaFile);  // the operating system closes it at a real exit
  IOResult();
  outcome.LeftHandles = OpenDosHandleCount();
  outcome.After = Snapshot(env);
  return outcome;
}

// The store under test, what it is before a run and what one undisturbed run leaves; built
// once for the test binary.
struct WholeRunStore {
  Files Before;
  RunOutcome Undisturbed;
  RunOutcome WithoutSaveFile;        // the same store without its save file: not repaired
  std::vector<DosTraceEntry> Trace;  // the DOS calls of an undisturbed run
  uint64_t HostCalls = 0;            // its host calls
  uint64_t HostTransfers = 0;        // its preads and pwrites
  uint64_t HeapGets = 0;
  size_t PagesOfKeyTwo = 0;
  int32_t FirstRecNo = 0;  // the record of the walk's first entry
};

const WholeRunStore& TheStore() {
  static const WholeRunStore store = [] {
    WholeRunStore s;
    testkit::FileListOptions options;
    options.Seed = 23;
    options.EntryCount = 30;
    options.AreaCount = 3;
    options.OfflinePercent = 40;
    options.RepeatNamePercent = 10;
    const auto entries = testkit::GenerateFileList(options);
    testkit::FileListStoreOptions storeOptions;
    storeOptions.ItemsPerPage = 3;
    const auto first =
        std::min_element(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
          const std::string ka = testkit::AreaKeyText(a), kb = testkit::AreaKeyText(b);
          return ka != kb ? ka < kb : a.RecNo < b.RecNo;
        });
    s.FirstRecNo = first->RecNo;
    {
      testkit::TestEnvironment env;
      testkit::WriteFileListStore(env.Dir(), entries, storeOptions);
      s.Before = Snapshot(env);
    }
    const Bytes& index = s.Before.at(IndexFileName);
    const testkit::PendingLeafRepair repair = testkit::MakePendingLeafRepair(index);
    s.Before[IndexFileName] = repair.DamagedIndex;
    s.Before[SaveFileName] = repair.SaveFile;
    // Key 2's pages: its allocated count, at 8 bytes into its header (after key 1's column).
    s.PagesOfKeyTwo =
        static_cast<size_t>(LoadLe32(&index[static_cast<size_t>(LoadLe32(&index[12])) + 8]));

    Files unsaved = s.Before;
    unsaved.erase(SaveFileName);
    s.WithoutSaveFile = RunProgramOn(unsaved);
    const uint64_t getsBefore = HeapGetCount();
    s.Undisturbed = RunProgramOn(s.Before, [] {
      StartDosTrace();
      testkit::ArmHostFault({1, testkit::HostFaultKind::None, 0});
    });
    s.HostCalls = testkit::MatchingHostCalls();
    s.Trace = s.Undisturbed.Trace;
    s.HeapGets = HeapGetCount() - getsBefore;
    RunProgramOn(s.Before, [] {
      testkit::ArmHostFault({UINT64_MAX, testkit::HostFaultKind::ShortTransfer, 0});
    });
    s.HostTransfers = testkit::MatchingHostCalls();
    return s;
  }();
  return store;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Every byte of `now` is the byte of `before` or of `after` at its place; a file of another
// size than both is wrong at once. Compared a block at a time where a block is wholly one or
// the other, byte by byte only in blocks that mix them.
bool EachByteFromEither(const Bytes& now, const Bytes& before, const Bytes& after) {
  if (now.size() != before.size() && now.size() != after.size()) return false;
  constexpr size_t Block = 64;
  const size_t common = std::min({now.size(), before.size(), after.size()});
  for (size_t start = 0; start < now.size(); start += Block) {
    const size_t length = std::min(Block, now.size() - start);
    if (start + length <= common && (std::memcmp(&now[start], &before[start], length) == 0 ||
                                     std::memcmp(&now[start], &after[start], length) == 0)) {
      continue;
    }
    for (size_t i = start; i < start + length; ++i) {
      const bool fromBefore = i < before.size() && now[i] == before[i];
      const bool fromAfter = i < after.size() && now[i] == after[i];
      if (!fromBefore && !fromAfter) return false;
    }
  }
  return true;
}

// Each record of the data file whole as before or as swept, or part one, part the other with
// its description's length byte as before: an entry whose characters were written while its
// length byte was held back, or the one in hand when the run stopped. The header (record 0)
// byte by byte.
bool EachRecordFromEither(const Bytes& now, const Bytes& before, const Bytes& after) {
  if (now.size() != before.size() || after.size() != before.size()) return false;
  constexpr size_t LengthByteAt = 74;
  for (size_t start = 0; start < now.size(); start += RecordLength) {
    auto at = [start, &now](const Bytes& file) {
      const size_t end = std::min(now.size(), start + RecordLength);
      return Bytes(file.begin() + static_cast<std::ptrdiff_t>(start),
                   file.begin() + static_cast<std::ptrdiff_t>(end));
    };
    const Bytes n = at(now), b = at(before), a = at(after);
    if (!EachByteFromEither(n, b, a)) return false;
    if (start > 0 && n != b && n != a && n.size() > LengthByteAt &&
        n[LengthByteAt] != b[LengthByteAt]) {
      return false;
    }
  }
  return true;
}

// The checks of a faulted run and of the clean rerun after it; `what` names the fault.
// `saveFileHidden`: the fault told the open that the save file does not exist, so the run
// sweeps the unrepaired tree, as it would without the save file.
void CheckFaultedRun(const RunOutcome& run, const std::string& what, bool saveFileHidden = false) {
  const WholeRunStore& store = TheStore();
  const Files& before = store.Before;
  const Files& after = store.Undisturbed.After;
  EXPECT_EQ(run.ExitCode, 0) << what;
  const bool swept = EndsWith(run.Text, MakerLine);
  bool known = swept || run.Text == NotOpened || run.Text.rfind(NoStart, 0) == 0;
  for (const std::string& missing : MissingFiles) known = known || run.Text == missing;
  EXPECT_TRUE(known) << what << ": " << run.Text;
  EXPECT_EQ(run.LeftBlocks, 0u) << what;
  EXPECT_EQ(run.LeftHandles, 0) << what;
  EXPECT_FALSE(run.StoreLeftOpen) << what;
  // A run that did not get to the walk has swept nothing.
  if (!swept) {
    EXPECT_EQ(run.After.at(DataFileName), before.at(DataFileName)) << what;
  }

  // A run that says nothing but the disclaimer has swept the whole list; only a failed first
  // step is passed over without a word (the walk then goes on with the second entry).
  if (swept && run.Text.find(StoppedEarly) == std::string::npos) {
    // A hidden save file is the open's only when its own look was faulted; the sweep's look
    // before the open (for its note) hides it from nothing but the note.
    const size_t first = static_cast<size_t>(store.FirstRecNo) * RecordLength;
    auto sweptAs = [&](const Bytes& sweptData) {
      Bytes data = run.After.at(DataFileName);
      std::copy_n(sweptData.begin() + static_cast<std::ptrdiff_t>(first), RecordLength,
                  data.begin() + static_cast<std::ptrdiff_t>(first));
      return data == sweptData;
    };
    const bool sweptWhole =
        sweptAs(after.at(DataFileName)) ||
        (saveFileHidden && sweptAs(store.WithoutSaveFile.After.at(DataFileName)));
    EXPECT_TRUE(sweptWhole) << what << ": the disclaimer alone after a partial sweep";
  }

  // Runs that left the files as they were or as an undisturbed run leaves them are settled
  // here (the rerun of either is a run already checked); the rest is checked byte by byte.
  if (run.After == before || run.After == after) return;
  EXPECT_EQ(run.After.at(AreaFileName), before.at(AreaFileName)) << what;
  EXPECT_TRUE(EachRecordFromEither(run.After.at(DataFileName), before.at(DataFileName),
                                   after.at(DataFileName)))
      << what << ": " << DataFileName;
  EXPECT_TRUE(EachByteFromEither(run.After.at(IndexFileName), before.at(IndexFileName),
                                 after.at(IndexFileName)))
      << what << ": " << IndexFileName;
  // The save file stays until the index is repaired; replayed (emptied to its header byte)
  // or gone only once it is.
  const auto save = run.After.find(SaveFileName);
  const bool pendingKept = save != run.After.end() && save->second == before.at(SaveFileName);
  if (!pendingKept) {
    EXPECT_TRUE(save == run.After.end() || save->second == Bytes{0}) << what << ": save file";
    EXPECT_EQ(run.After.at(IndexFileName), after.at(IndexFileName))
        << what << ": the save file is gone but the index is not repaired";
  }
  EXPECT_EQ(run.After.size(), before.size() - (save == run.After.end() ? 1 : 0)) << what;

  const RunOutcome rerun = RunProgramOn(run.After);
  EXPECT_EQ(rerun.After, after) << what << ": the clean rerun";
}

TEST(WholeRunTest, TheUndisturbedRunRepairsEvictsAndSweeps) {
  const WholeRunStore& store = TheStore();
  const RunOutcome& run = store.Undisturbed;
  RecordProperty("DosCalls", static_cast<int>(store.Trace.size()));
  RecordProperty("HostCalls", static_cast<int>(store.HostCalls));
  RecordProperty("HostTransfers", static_cast<int>(store.HostTransfers));
  RecordProperty("HeapGets", static_cast<int>(store.HeapGets));
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_TRUE(EndsWith(run.Text, MakerLine)) << run.Text;
  EXPECT_EQ(run.Text.find(StoppedEarly), std::string::npos) << run.Text;
  EXPECT_EQ(run.LeftBlocks, 0u);
  EXPECT_EQ(run.LeftHandles, 0);
  EXPECT_EQ(run.Frames, 9);
  EXPECT_GT(store.PagesOfKeyTwo, 9u) << "the walk must evict pages";
  EXPECT_EQ(run.After.count(SaveFileName), 0u);
  EXPECT_NE(run.After.at(IndexFileName), store.Before.at(IndexFileName));
  EXPECT_NE(run.After.at(DataFileName), store.Before.at(DataFileName));
  EXPECT_NE(store.WithoutSaveFile.After.at(DataFileName), run.After.at(DataFileName))
      << "the repair must matter to the sweep";
  // The save file's calls and the commits of the replay are part of the run.
  std::map<int, int> functions;
  for (const DosTraceEntry& call : store.Trace) ++functions[call.Function];
  for (int function : {0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x68}) {
    EXPECT_GT(functions[function], 0) << "function " << function;
  }
  // A second run finds nothing more to do.
  EXPECT_EQ(RunProgramOn(run.After).After, run.After);
}

// ---- Every DOS call in turn ------------------------------------------------------------

struct DosFaultCase {
  const char* Name;
  DosFaultKind Kind;
  uint16_t Code;
};

// Each DOS error that the file layer maps to a code of its own, one it does not (5), short
// counts (of nothing, and of one byte, which cuts every transfer but a one-byte one), and the
// critical errors: drive not ready, which the engine notes, and a read fault.
const DosFaultCase DosFaultCases[] = {
    {"FileNotFound", DosFaultKind::DosError, 2},
    {"PathNotFound", DosFaultKind::DosError, 3},
    {"TooManyOpenFiles", DosFaultKind::DosError, 4},
    {"AccessDenied", DosFaultKind::DosError, 5},
    {"InvalidHandle", DosFaultKind::DosError, 6},
    {"InvalidAccess", DosFaultKind::DosError, 12},
    {"NothingMoved", DosFaultKind::ShortCount, 0},
    {"OneByteMoved", DosFaultKind::ShortCount, 1},
    {"DriveNotReady", DosFaultKind::CriticalError, 2},
    {"ReadFault", DosFaultKind::CriticalError, 0x0B},
};

void PrintTo(const DosFaultCase& c, std::ostream* out) { *out << c.Name; }

class WholeRunDosFaultTest : public ::testing::TestWithParam<DosFaultCase> {};

TEST_P(WholeRunDosFaultTest, EveryDosCallFailedInTurn) {
  const DosFaultCase& c = GetParam();
  const WholeRunStore& store = TheStore();
  for (uint64_t n = 1; n <= store.Trace.size(); ++n) {
    const DosTraceEntry& call = store.Trace[n - 1];
    const std::string what = std::string(c.Name) + " at call " + std::to_string(n) + " (function " +
                             std::to_string(call.Function) + " on " + call.Name + ")";
    const RunOutcome run = RunProgramOn(store.Before, [&] { ArmDosFault({n, 0, c.Kind, c.Code}); });
    EXPECT_TRUE(run.DosFaultFired) << what;
    const bool saveFileHidden = c.Kind == DosFaultKind::DosError && c.Code == 2 &&
                                call.Function == 0x3D && call.Name == SaveFileName;
    CheckFaultedRun(run, what, saveFileHidden);
    if (::testing::Test::HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, WholeRunDosFaultTest, ::testing::ValuesIn(DosFaultCases),
                         [](const auto& row) { return std::string(row.param.Name); });

// ---- Every host call in turn -----------------------------------------------------------

struct HostFaultCase {
  const char* Name;
  testkit::HostFaultKind Kind;
  int Error;
};

// EIO is a read or write fault, ENXIO a drive gone (not ready), ENOSPC a full disk (a short
// write), EINTR a call to make again, and a short transfer moves half the bytes asked for.
const HostFaultCase HostFaultCases[] = {
    {"EIO", testkit::HostFaultKind::Errno, EIO},
    {"ENXIO", testkit::HostFaultKind::Errno, ENXIO},
    {"ENOSPC", testkit::HostFaultKind::Errno, ENOSPC},
    {"EINTR", testkit::HostFaultKind::Errno, EINTR},
    {"ShortTransfer", testkit::HostFaultKind::ShortTransfer, 0},
};

void PrintTo(const HostFaultCase& c, std::ostream* out) { *out << c.Name; }

class WholeRunHostFaultTest : public ::testing::TestWithParam<HostFaultCase> {};

TEST_P(WholeRunHostFaultTest, EveryHostCallFailedInTurn) {
  const HostFaultCase& c = GetParam();
  const WholeRunStore& store = TheStore();
  const uint64_t calls =
      c.Kind == testkit::HostFaultKind::ShortTransfer ? store.HostTransfers : store.HostCalls;
  ASSERT_GT(calls, 50u);  // a run that reaches every part: open, replay, walk, close
  for (uint64_t n = 1; n <= calls; ++n) {
    const RunOutcome run = RunProgramOn(store.Before, [&] {
      testkit::ArmHostFault({n, c.Kind, c.Error});
    });
    const std::string what = std::string(c.Name) + " at host call " + std::to_string(n) + " (" +
                             testkit::HostCallName(testkit::FiredHostCall()) + ")";
    EXPECT_TRUE(run.HostFaultFired) << what;
    if (c.Error == EINTR) {
      // An interrupted call is made again: the run is the undisturbed one.
      EXPECT_EQ(run.Text, store.Undisturbed.Text) << what;
      EXPECT_EQ(run.After, store.Undisturbed.After) << what;
    }
    CheckFaultedRun(run, what);
    if (::testing::Test::HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, WholeRunHostFaultTest, ::testing::ValuesIn(HostFaultCases),
                         [](const auto& row) { return std::string(row.param.Name); });

// ---- Every allocation in turn ----------------------------------------------------------

// The heap refuses one block although its room test passed: the page buffer is then a frame
// short (the start fails with 10000 below eight), an open fails and is tried again.
TEST(WholeRunHeapTest, EveryAllocationRefusedInTurn) {
  const WholeRunStore& store = TheStore();
  ASSERT_GT(store.HeapGets, 9u);
  for (uint64_t n = 1; n <= store.HeapGets; ++n) {
    const std::string what = "allocation " + std::to_string(n);
    const RunOutcome run = RunProgramOn(store.Before, [&] { ArmHeapGetFailure(n); });
    EXPECT_TRUE(EndsWith(run.Text, MakerLine) || run.Text == NoStart + "10000")
        << what << ": " << run.Text;
    CheckFaultedRun(run, what);
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
