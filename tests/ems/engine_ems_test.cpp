// The engine with its page frames in expanded memory: walks, resumes and replays give the
// same results and the same file bytes as with conventional frames, every public operation
// gives the caller its EMS mapping back, a public operation called from inside another is
// refused, and the sizing takes its frames from the EMS heap first.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ems/ems_driver.h"
#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/pagebuffer/pagebuffer.h"
#include "platform/dos/dos_service_table.h"
#include "platform/dos/emulated_dos.h"
#include "platform/machine/real_memory.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"
#include "testkit/btree_builder.h"
#include "testkit/filelist.h"
#include "testkit/savefile_writer.h"
#include "tests/ems/ems_fixture.h"

using namespace offsweep;

namespace emstest {
namespace {

constexpr uint16_t FrameSegment = 0xE000;
constexpr char CallerMarker[] = "the caller's own page";

using Files = std::map<std::string, std::vector<uint8_t>>;

// One world: with `inEms`, the caller shows a page of its own in physical page 0, the EMS
// heap takes the rest of expanded memory and all eight frames lie in it; otherwise the eight
// frames are conventional and no manager is installed.
class EngineWorld {
 public:
  explicit EngineWorld(bool inEms) : inEms_(inEms) {}

  void Start() {
    StartRunTime();
    StartEngine();
    EmsState.ReportHook = RecordReport;
    Reported.clear();
    if (inEms_) {
      InstallEmsManager(Settings(64));
      callerHandle_ = EmsAllocate(1);
      Registers regs;
      ClearRegisters(regs);
      regs.DX = callerHandle_;
      ASSERT_EQ(EmsCall(0x44, regs), 0);
      std::memcpy(RealAddress(FrameSegment, 0, sizeof CallerMarker), CallerMarker,
                  sizeof CallerMarker);
      StartEmsHeap();
      ASSERT_TRUE(EmsState.Ready);
      // Every page keeps room for one frame only, so that the eight frames lie in eight
      // pages and must take turns in the four physical pages: an address kept across a map
      // would then show another frame.
      for (;;) {
        EmsBlockRef filler;
        EmsGetBlock(filler, static_cast<uint16_t>((256 - 39) * 64));
        if (IsNoBlock(filler)) break;
      }
    }
    const int32_t counts = InitEngine(false, TopUpOnlyBit, inEms_ ? 8 : 0);
    ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
    ASSERT_EQ(counts, inEms_ ? 8 << 16 : 8);
    ASSERT_EQ(Engine.EmsInUse, inEms_);
    if (inEms_) {
      std::set<std::pair<int, int>> pages;
      PageSlot* slot = Engine.RingHead;
      for (uint16_t n = 0; n < Engine.SlotCount; ++n, slot = slot->Next) {
        pages.insert({slot->Frame.Block.First, slot->Frame.Block.Second / 256});
      }
      ASSERT_EQ(pages.size(), 8u);
    }
    CheckBetweenOperations("start");  // the start, too, leaves the mapping as it found it
  }

  // After every public operation: the caller's mapping is shown again, no save slot is held
  // and the engine is not busy.
  void CheckBetweenOperations(const std::string& what) {
    EXPECT_FALSE(Engine.EngineBusy) << what;
    EXPECT_EQ(Engine.SavedMapping, 0) << what;
    EXPECT_TRUE(Reported.empty()) << what;
    if (!inEms_) return;
    const EmsPhysicalPage shown = EmsMappedPage(0);
    EXPECT_TRUE(shown.Mapped && shown.Handle == callerHandle_ && shown.LogicalPage == 0) << what;
    for (int x = 1; x < 4; ++x) EXPECT_FALSE(EmsMappedPage(x).Mapped) << what << " page " << x;
    EXPECT_EQ(std::memcmp(RealAddress(FrameSegment, 0, sizeof CallerMarker), CallerMarker,
                          sizeof CallerMarker),
              0)
        << what;
    for (int slot = 1; slot <= 8; ++slot) EXPECT_FALSE(HandleEntry(slot).Saved) << what;
  }

  std::vector<std::string> Transcript;

  void Note(const std::string& what) {
    Transcript.push_back(what + " -> " + std::to_string(Outcome.LastResult));
    CheckBetweenOperations(what);
  }

 private:
  bool inEms_;
  uint16_t callerHandle_ = 0;
};

std::vector<testkit::FileEntry> FileList(int entryCount = 700) {
  testkit::FileListOptions options;
  options.Seed = 7;
  options.EntryCount = entryCount;
  return testkit::GenerateFileList(options);
}

using Walked = std::vector<std::pair<int32_t, std::string>>;

// Rewinds key 2 and steps to its end, reading each entry's record; what StepKey handed out.
Walked WalkKey2(StoreHandle store) {
  Walked walked;
  std::vector<uint8_t> record(testkit::FileListRecordLength);
  RewindKey(store, 2);
  for (;;) {
    int32_t recNo = 0;
    KeyText text;
    StepKey(store, 2, recNo, text);
    if (!Outcome.LastOk) break;
    walked.emplace_back(recNo, text.Str());
    ReadRecord(store, recNo, record.data(), record.size(), false);
  }
  EXPECT_EQ(Outcome.LastResult, ResultEndOfKey);
  return walked;
}

// The walk of the file list along key 2 with a step of key 1 beside every third entry (so
// that more pages are in use than there are frames), each record read and written back
// changed; then resumption from every 37th entry after a reopen.
void WalkAndRewrite(EngineWorld& world, const std::vector<testkit::FileEntry>& entries,
                    testkit::TestEnvironment& env) {
  testkit::WriteFileListStore(env.Dir(), entries);
  StoreHandle store = nullptr;
  OpenStore(store, "ALLFILES", false, false, false, false);
  world.Note("open");
  ASSERT_TRUE(Outcome.LastOk);
  RewindKey(store, 2);
  world.Note("rewind 2");
  RewindKey(store, 1);
  world.Note("rewind 1");
  std::vector<uint8_t> record(testkit::FileListRecordLength);
  Walked walked;
  for (int step = 0;; ++step) {
    int32_t recNo = 0;
    KeyText text;
    StepKey(store, 2, recNo, text);
    world.Note("step 2: " + std::to_string(recNo) + " " + text.Str());
    if (!Outcome.LastOk) break;
    walked.emplace_back(recNo, text.Str());
    if (step % 3 == 0) {
      int32_t nameRec = 0;
      KeyText name;
      StepKey(store, 1, nameRec, name);
      world.Note("step 1: " + std::to_string(nameRec) + " " + name.Str());
    }
    ReadRecord(store, recNo, record.data(), record.size(), false);
    world.Note("read " + std::to_string(recNo) + " " + std::to_string(record[8]) + "/" +
               std::to_string(record[200]));
    record[200] = static_cast<uint8_t>(step);
    WriteRecord(store, recNo, record.data(), record.size(), false);
    world.Note("write");
  }
  EXPECT_EQ(walked.size(), entries.size());
  EXPECT_EQ(LiveRecordCount(store), static_cast<int32_t>(entries.size()));
  world.Note("count");
  CloseStore(store);
  world.Note("close");

  OpenStore(store, "ALLFILES", false, false, false, false);
  world.Note("reopen");
  for (size_t i = 0; i < walked.size(); i += 37) {
    int32_t recNo = walked[i].first;
    KeyText text;
    text.Assign(walked[i].second);
    StepKey(store, 2, recNo, text);
    world.Note("resume " + std::to_string(i) + ": " + std::to_string(recNo) + " " + text.Str());
  }
  CloseStore(store);
  world.Note("close");
}

// A store whose pending save file rewrites two pages of its key (record numbers raised by
// 1000), replayed at open and walked afterwards.
void ReplayAndWalk(EngineWorld& world, testkit::TestEnvironment& env) {
  testkit::BTreeKeyPlan plan;
  plan.KeyLength = 9;
  plan.ItemsPerPage = 3;
  for (int i = 0; i < 90; ++i) plan.Entries.push_back({"R" + std::to_string(1000 + i), i + 1});
  const testkit::BuiltKey key = testkit::BuildBTree(plan);
  testkit::WriteBTreeStore(env.Path("R"), {key}, 24, 90);
  std::vector<testkit::Bytes> blocks;
  for (int32_t pageNo : {1, 5}) {
    testkit::SavePageImage image;
    image.KeyNo = 1;
    image.KeyLength = 9;
    image.PageNo = pageNo;
    image.LeftChild = key.Pages[static_cast<size_t>(pageNo - 1)].LeftChild;
    image.Items = key.Pages[static_cast<size_t>(pageNo - 1)].Items;
    for (testkit::PageItem& item : image.Items) item.RecNo += 1000;
    blocks.push_back(testkit::EncodePageImageBlock(image));
  }
  blocks.push_back(testkit::EncodeEndBlock());
  testkit::WriteSaveFile(env.Path("R.DIA"), testkit::MakeSaveFile(blocks));

  StoreHandle store = nullptr;
  OpenStore(store, "R", false, false, false, false);
  world.Note("open with replay");
  ASSERT_TRUE(Outcome.LastOk);
  bool raised = false;
  for (;;) {
    int32_t recNo = 0;
    KeyText text;
    StepKey(store, 1, recNo, text);
    world.Note("step: " + std::to_string(recNo) + " " + text.Str());
    if (!Outcome.LastOk) break;
    raised = raised || recNo > 1000;
  }
  EXPECT_TRUE(raised);  // the replay reached the index file
  CloseStore(store);
  world.Note("close");
}

void RunWorld(bool inEms, std::vector<std::string>& transcript, Files& files) {
  testkit::TestEnvironment env;
  EngineWorld world(inEms);
  world.Start();
  WalkAndRewrite(world, FileList(), env);
  ReplayAndWalk(world, env);
  transcript = world.Transcript;
  files = testkit::SnapshotDirectory(env.Dir());
  RunExitProcedures();
  EmsState.ReportHook = nullptr;
}

TEST(EngineEmsTest, WalksResumesAndReplaysAsWithConventionalFrames) {
  std::vector<std::string> conventional, expanded;
  Files conventionalFiles, expandedFiles;
  RunWorld(false, conventional, conventionalFiles);
  RunWorld(true, expanded, expandedFiles);
  ASSERT_FALSE(conventional.empty());
  ASSERT_EQ(expanded.size(), conventional.size());
  for (size_t i = 0; i < conventional.size(); ++i) {
    ASSERT_EQ(expanded[i], conventional[i]) << "line " << i;
  }
  ASSERT_EQ(expandedFiles.size(), conventionalFiles.size());
  for (const auto& [name, bytes] : conventionalFiles) {
    EXPECT_TRUE(expandedFiles[name] == bytes) << name;
  }
}

// ---- Re-entrance -------------------------------------------------------------------------

StoreHandle Running = nullptr;
bool Intrude = false;
std::vector<std::string> InnerResults;

// What a caller at interrupt time might try while an operation runs. It keeps the running
// operation's result as it found it, as such code must.
void CallEverythingFromInside() {
  const bool ok = Outcome.LastOk;
  const uint16_t result = Outcome.LastResult;
  const bool busy = Engine.EngineBusy;
  const uint8_t saved = Engine.SavedMapping;
  auto note = [](const char* what) {
    InnerResults.push_back(std::string(what) + " " + std::to_string(Outcome.LastResult));
  };
  std::vector<uint8_t> record(testkit::FileListRecordLength, 0xEE);
  int32_t recNo = 0;
  KeyText text;
  IsNetworked();
  note("networked");
  StepKey(Running, 2, recNo, text);
  note("step");
  RewindKey(Running, 2);
  note("rewind");
  SetResumeByKey(Running, 2, false);
  note("resume");
  ReadRecord(Running, 1, record.data(), record.size(), false);
  note("read");
  WriteRecord(Running, 1, record.data(), record.size(), false);
  note("write");
  LiveRecordCount(Running);
  note("count");
  StoreHandle other = nullptr;
  OpenStore(other, "ALLFILES", false, false, false, false);
  note("open");
  StoreHandle copy = Running;
  CloseStore(copy);
  note("close");
  InitEngine(false, 0, 8);
  note("init");
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(Engine.EngineBusy, busy);
  EXPECT_EQ(Engine.SavedMapping, saved);
  Outcome.LastOk = ok;
  Outcome.LastResult = result;
}

void IntrudingInterrupt(uint8_t number, Registers& regs) {
  if (Intrude && number == 0x67 && Engine.EngineBusy) {
    Intrude = false;
    CallEverythingFromInside();
  }
  RaiseInterrupt(number, regs);
}

bool IntrudingReport(uint16_t code) {
  Reported.push_back(code);
  CallEverythingFromInside();
  return false;
}

const std::vector<std::string> AllRefused = {
    "networked 10446", "step 10446",  "rewind 10446", "resume 10446", "read 10446",
    "write 10446",     "count 10446", "open 10446",   "close 10446",  "init 10450",
};

class ReentranceTest : public EmsTest {
 protected:
  void SetUp() override {
    EmsTest::SetUp();
    world.Start();
    entries = FileList();
    testkit::WriteFileListStore(env.Dir(), entries);
    OpenStore(Running, "ALLFILES", false, false, false, false);
    ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
    RewindKey(Running, 2);
    InnerResults.clear();
  }
  void TearDown() override {
    InstallDefaultServiceTable();
    CloseStore(Running);
  }

  Walked Walk() { return WalkKey2(Running); }

  EngineWorld world{true};
  std::vector<testkit::FileEntry> entries;
};

// With frames in expanded memory each operation holds the engine busy while it runs: every
// one lets go of it at its end, and gives the caller's mapping back, so that the next runs.
TEST_F(ReentranceTest, EveryOperationLeavesTheEngineFreeForTheNext) {
  std::vector<uint8_t> record(testkit::FileListRecordLength, 0);
  int32_t recNo = 0;
  KeyText text;
  const std::pair<const char*, std::function<void()>> operations[] = {
      {"step", [&] { StepKey(Running, 2, recNo, text); }},
      {"resume", [&] { SetResumeByKey(Running, 2, false); }},
      {"rewind", [&] { RewindKey(Running, 2); }},
      {"read", [&] { ReadRecord(Running, 1, record.data(), record.size(), false); }},
      {"read bytes", [&] { ReadRecordBytes(Running, 1, 0, record.data(), 145); }},
      {"write", [&] { WriteRecord(Running, 1, record.data(), record.size(), false); }},
      {"write bytes", [&] { WriteRecordBytes(Running, 1, 74, record.data(), 1); }},
      {"commit", [&] { CommitStore(Running); }},
      {"count", [&] { LiveRecordCount(Running); }},
  };
  for (const auto& [name, operation] : operations) {
    SCOPED_TRACE(name);
    operation();
    EXPECT_TRUE(Outcome.LastOk) << Outcome.LastResult;
    EXPECT_FALSE(Engine.EngineBusy);
    EXPECT_EQ(Engine.SavedMapping, 0);
  }
}

TEST_F(ReentranceTest, OperationCalledFromAnEmsCallIsRefusedAndChangesNothing) {
  const Files before = testkit::SnapshotDirectory(env.Dir());
  const Walked expected = Walk();
  ServiceTable.SoftwareInterrupt = IntrudingInterrupt;
  RewindKey(Running, 2);
  Walked walked;
  for (size_t i = 0;; ++i) {
    int32_t recNo = 0;
    KeyText text;
    Intrude = i == 5 || i == 300;  // at the first EMS call of these steps
    StepKey(Running, 2, recNo, text);
    if (!Outcome.LastOk) break;
    walked.emplace_back(recNo, text.Str());
    world.CheckBetweenOperations("step " + std::to_string(i));
  }
  EXPECT_EQ(Outcome.LastResult, ResultEndOfKey);
  EXPECT_EQ(walked, expected);
  std::vector<std::string> twice = AllRefused;
  twice.insert(twice.end(), AllRefused.begin(), AllRefused.end());
  EXPECT_EQ(InnerResults, twice);
  EXPECT_TRUE(testkit::SnapshotDirectory(env.Dir()) == before);
}

// An EMS error reported during an operation: the hook's calls are refused, the operation
// fails with its own code, and the caller still gets its mapping back.
TEST_F(ReentranceTest, OperationCalledFromTheReportHookIsRefused) {
  for (int i = 0; i < 20; ++i) {
    int32_t recNo = 0;
    KeyText text;
    StepKey(Running, 2, recNo, text);
  }
  EmsState.ReportHook = IntrudingReport;
  ArmEmsFault(0x44, 1, 0x80);  // the next page that must be mapped
  std::vector<uint8_t> record(testkit::FileListRecordLength);
  uint16_t lastResult = 0;
  for (int i = 0; i < 200 && lastResult == 0; ++i) {
    int32_t recNo = 0;
    KeyText text;
    StepKey(Running, 2, recNo, text);
    lastResult = Outcome.LastResult;
  }
  EXPECT_EQ(lastResult, ResultDosError);
  EXPECT_EQ(Reported, std::vector<uint16_t>{145});
  EXPECT_EQ(InnerResults, AllRefused);
  Reported.clear();
  EmsState.ReportHook = RecordReport;
  world.CheckBetweenOperations("after the failed step");
  // The key walks in full again.
  EXPECT_EQ(Walk().size(), entries.size());
}

// ---- Sizing ------------------------------------------------------------------------------

int ErrorFuncCalls = 0;
int CountingErrorFunc(uint16_t) {
  ++ErrorFuncCalls;
  return 1;
}

TEST_F(EmsTest, SizingTakesEmsFramesFirstAndTopsUpFromTheHeap) {
  struct Case {
    const char* What;
    uint16_t FreePages;
    uint8_t Version;  // 3.0: the manager answers, but the heap does not start
    uint16_t Blocks;  // EMS frames the heap can give, when not the whole heap
    int32_t Reserve;
    uint16_t Limit;
    int32_t Counts;
  } cases[] = {
      {"limit 20, heap not ready", 64, 0x30, 0, 600000 - 10 * 2472, 20, 10},
      {"limit 20, heap not ready, top up only", 64, 0x30, 0, TopUpOnlyBit, 20, 8},
      {"heap gives out after 5", 12, 0x40, 5, 600000 - 5 * 32 - 10 * 2472, 20, 5 << 16 | 10},
      {"heap gives out after 5, top up only", 12, 0x40, 5, TopUpOnlyBit, 20, 5 << 16 | 3},
      {"top up only with ten EMS frames", 64, 0x40, 0, TopUpOnlyBit, 10, 10 << 16},
      {"limit 8 of a large heap", 64, 0x40, 0, 10000, 8, 8 << 16 | 238},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    testkit::TestEnvironment world;
    EmsState.ReportHook = RecordReport;
    Reported.clear();
    InstallEmsManager(Settings(c.FreePages, c.Version));
    const bool ready = c.Version >= 0x32;
    ASSERT_EQ(EmsHeapStart(0), ready);
    std::vector<EmsBlockRef> taken;
    if (c.Blocks > 0) {
      // Leave exactly room for `Blocks` frames of 39 units: whole pages taken, and the last
      // page's run cut down.
      for (int i = 0; i < 7; ++i) {
        taken.emplace_back();
        EmsGetBlock(taken.back(), 16384);
      }
      taken.emplace_back();
      EmsGetBlock(taken.back(), static_cast<uint16_t>((256 - 39 * c.Blocks) * 64));
    }
    uint32_t callsBefore = 0;
    for (int f = 0x40; f <= 0x48; ++f) callsBefore += EmsFunctionCallCount(static_cast<uint8_t>(f));
    ErrorFuncCalls = 0;
    EmsState.ErrorFunc = CountingErrorFunc;
    const uint32_t heapBefore = HeapFreeTotal();
    const int32_t counts = InitEngine(false, c.Reserve, c.Limit);
    ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
    EXPECT_EQ(counts, c.Counts);
    EXPECT_EQ(Engine.EmsInUse, (counts >> 16) != 0);
    EXPECT_EQ(Engine.SavedMapping, 0);
    EXPECT_EQ(EmsState.ErrorFunc, &CountingErrorFunc);  // put back after the sizing
    EXPECT_EQ(ErrorFuncCalls, 0);
    const uint32_t emsFrames = static_cast<uint32_t>(counts) >> 16;
    const uint32_t conventional = static_cast<uint32_t>(counts) & 0xFFFF;
    EXPECT_EQ(heapBefore - HeapFreeTotal(), emsFrames * 32 + conventional * 2472);
    if (!ready) {
      uint32_t calls = 0;
      for (int f = 0x40; f <= 0x48; ++f) calls += EmsFunctionCallCount(static_cast<uint8_t>(f));
      EXPECT_EQ(calls, callsBefore);  // no expanded-memory work at all
    }
    if (c.Blocks > 0) {
      EXPECT_EQ(FreeUnits(), 0u);
    }
    EXPECT_TRUE(Reported.empty());
    EmsState.ErrorFunc = nullptr;
  }
}

// A start that fails gives its EMS blocks back; the EMS heap is whole again.
TEST_F(EmsTest, FailedStartGivesTheEmsBlocksBack) {
  StartHeap(12);
  const uint32_t freeUnits = FreeUnits();
  // Slots for seven EMS frames, one short: a frame is taken only while more than its slot's
  // 32 bytes are free.
  SetHeapCapacity(8 * 32);
  const int32_t counts = InitEngine(false, 0, 20);
  EXPECT_EQ(Outcome.LastResult, ResultTooFewFrames);
  EXPECT_EQ(counts, 7 << 16);
  EXPECT_FALSE(Engine.EngineStarted);
  EXPECT_EQ(HeapFreeTotal(), 8u * 32);
  EXPECT_EQ(FreeUnits(), freeUnits);
  EXPECT_EQ(RunTable().size(), 8u);
  EXPECT_TRUE(Reported.empty());
}

// A save of the caller's mapping that fails is reported once (110): the operation goes on
// without a saved slot, and its end does not restore one that was never saved (that would
// be reported as a bad slot, 113).
TEST(EngineEmsFaultTest, FailedMappingSaveIsReportedOnce) {
  enum class Where { Step, Start, Replay };
  for (Where where : {Where::Step, Where::Start, Where::Replay}) {
    SCOPED_TRACE(static_cast<int>(where));
    testkit::TestEnvironment env;
    StartRunTime();
    StartEngine();
    EmsState.ReportHook = RecordReport;
    Reported.clear();
    InstallEmsManager(Settings(64));
    StartEmsHeap();
    ASSERT_TRUE(EmsState.Ready);
    if (where == Where::Start) ArmEmsFault(0x47, 1, 0x80);
    InitEngine(false, TopUpOnlyBit, 8);
    ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
    testkit::WriteFileListStore(env.Dir(), FileList());
    if (where == Where::Replay) {
      testkit::WriteSaveFile(env.Path("ALLFILES.DIA"),
                             testkit::MakeSaveFile({testkit::EncodeEndBlock()}));
      ArmEmsFault(0x47, 1, 0x80);
    }
    StoreHandle store = nullptr;
    OpenStore(store, "ALLFILES", false, false, false, false);
    ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
    if (where == Where::Step) {
      RewindKey(store, 2);
      ArmEmsFault(0x47, 1, 0x80);
      int32_t recNo = 0;
      KeyText text;
      StepKey(store, 2, recNo, text);
      EXPECT_TRUE(Outcome.LastOk) << Outcome.LastResult;
    }
    EXPECT_EQ(Reported, std::vector<uint16_t>{110});
    EXPECT_EQ(Engine.SavedMapping, 0);
    for (int slot = 1; slot <= 8; ++slot) EXPECT_FALSE(HandleEntry(slot).Saved);
    Reported.clear();
    CloseStore(store);
    RunExitProcedures();
    EmsState.ReportHook = nullptr;
  }
}

// Fails page maps, and reads of the store's files, at points spread over a walk: the
// operation that met the failure ends with 10140 (after the heap reported 145 for a map), the
// caller gets its mapping back, no save slot stays held, no file changes, and the walk then
// goes on to give every entry once, in order.
TEST(EngineEmsFaultTest, FailedMapsAndReadsDuringAWalkAreSurvived) {
  const std::vector<testkit::FileEntry> entries = FileList(250);
  Walked expected;
  uint32_t maps = 0;
  uint32_t reads = 0;
  {
    // The order of an undisturbed walk, and the page maps and reads it makes.
    testkit::TestEnvironment env;
    EngineWorld world(true);
    world.Start();
    testkit::WriteFileListStore(env.Dir(), entries);
    StoreHandle store = nullptr;
    OpenStore(store, "ALLFILES", false, false, false, false);
    const uint32_t mapsBefore = EmsFunctionCallCount(0x44);
    StartDosTrace();
    expected = WalkKey2(store);
    for (const DosTraceEntry& call : TakeDosTrace()) reads += call.Function == 0x3F ? 1 : 0;
    ASSERT_EQ(expected.size(), entries.size());
    maps = EmsFunctionCallCount(0x44) - mapsBefore;
    ASSERT_GT(maps, 20u);
    ASSERT_GT(reads, 20u);
    CloseStore(store);
    RunExitProcedures();
    EmsState.ReportHook = nullptr;
  }
  for (bool mapping : {true, false}) {
    const uint32_t count = mapping ? maps : reads;
    std::vector<uint32_t> calls = {1, 2, 3};
    for (uint32_t fifth = 1; fifth <= 5; ++fifth) calls.push_back(count * fifth / 5);
    for (uint32_t call : calls) {
      SCOPED_TRACE(std::string(mapping ? "map " : "read ") + std::to_string(call));
      testkit::TestEnvironment env;
      EngineWorld world(true);
      world.Start();
      testkit::WriteFileListStore(env.Dir(), entries);
      const Files before = testkit::SnapshotDirectory(env.Dir());
      StoreHandle store = nullptr;
      OpenStore(store, "ALLFILES", false, false, false, false);
      ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
      RewindKey(store, 2);
      if (mapping) {
        ArmEmsFault(0x44, call, 0x80);
      } else {
        ArmDosFault(DosFault{call, 0x3F, DosFaultKind::DosError, 5});
      }
      Walked walked;
      std::vector<uint8_t> record(testkit::FileListRecordLength);
      int32_t recNo = 0;
      KeyText text;
      int failures = 0;
      for (;;) {
        StepKey(store, 2, recNo, text);
        if (Outcome.LastResult == ResultEndOfKey) break;
        if (Outcome.LastOk) {
          walked.emplace_back(recNo, text.Str());
          ReadRecord(store, recNo, record.data(), record.size(), false);
        }
        if (!Outcome.LastOk) {
          ++failures;
          EXPECT_EQ(Outcome.LastResult, ResultDosError);
          EXPECT_EQ(Reported, mapping ? std::vector<uint16_t>{145} : std::vector<uint16_t>{});
          Reported.clear();
          ASSERT_LE(failures, 1);
        }
        world.CheckBetweenOperations("entry " + std::to_string(walked.size()));
      }
      CloseStore(store);
      EXPECT_TRUE(Outcome.LastOk) << Outcome.LastResult;
      EXPECT_TRUE(testkit::SnapshotDirectory(env.Dir()) == before);
      RunExitProcedures();
      EmsState.ReportHook = nullptr;
      EXPECT_EQ(failures, 1);
      EXPECT_EQ(walked, expected);
    }
  }
}

}  // namespace
}  // namespace emstest
