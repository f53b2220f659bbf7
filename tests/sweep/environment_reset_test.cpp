// Resetting the test environment puts every layer's record back at its start: a whole run of
// the program after a reset, on the same files, shows, traces and writes exactly what the same
// run from a fresh environment does, whatever the run before the reset left behind (a walk
// stopped half way with its store and handles open, frames in expanded memory, a fault still
// armed, an engine started and never ended).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ems/ems_heap.h"
#include "engine/engine.h"
#include "engine/engine_state.h"
#include "platform/dos/dos_codes.h"
#include "platform/dos/dos_functions.h"
#include "platform/dos/dos_service_table.h"
#include "platform/dos/emulated_dos.h"
#include "platform/dos/emulated_dos_handles.h"
#include "platform/ems_manager/ems_manager.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"
#include "sweep/stderr_notes.h"
#include "sweep_fixture.h"
#include "testkit/filelist.h"
#include "testkit/host_faults.h"
#include "testkit/store_writer.h"
#include "testkit/test_environment.h"

using namespace offsweep;

namespace {

using testkit::Bytes;
using Files = std::map<std::string, Bytes>;  // the store directory's files by name

// Everything a run shows or leaves that a test can see.
struct RunSeen {
  int Code = -1;
  std::string Window;
  std::vector<std::string> Notes;
  std::vector<std::string> Trace;  // one line per DOS call
  uint64_t DosCalls = 0;
  Files StoreFiles;
  Bytes AreaFile;
  uint32_t HeapFree = 0;
  uint32_t HeapLive = 0;
  int OpenHandles = 0;
  bool EmsInstalled = false;
  int EmsHandles = 0;
};

std::string TraceLine(const DosTraceEntry& e) {
  return std::to_string(e.Function) + " " + std::to_string(e.SubFunction) + " " +
         std::to_string(e.Handle) + " " + e.Name + " " + std::to_string(e.Position) + " " +
         std::to_string(e.Count) + (e.Failed ? " failed" : "");
}

// Puts the store directory back to `files`: every other file there goes.
void LayFiles(const testkit::TestEnvironment& env, const Files& files) {
  for (const auto& entry : std::filesystem::directory_iterator(env.Dir())) {
    std::filesystem::remove(entry.path());
  }
  for (const auto& [name, bytes] : files) testkit::WriteHostFile(env.Path(name), bytes);
}

// A whole sweep of `files`, with the emulated EMS manager installed when `withEms`, so that
// the page buffer lies in expanded memory.
RunSeen CleanRun(const testkit::TestEnvironment& env, const Files& files, bool withEms) {
  LayFiles(env, files);
  if (withEms) InstallEmsManager(EmsManagerSettings{});
  StartDosTrace();
  RunSeen seen;
  seen.Code = sweep_test::RunSweepInProcess();
  for (const DosTraceEntry& e : TakeDosTrace()) seen.Trace.push_back(TraceLine(e));
  seen.DosCalls = GetDosCallCounts().Calls;
  seen.Window = sweep_test::WindowText();
  seen.Notes = TakeStderrNotes();
  seen.StoreFiles = testkit::SnapshotDirectory(env.Dir());
  seen.AreaFile = testkit::ReadHostFile(env.Path("../FILEAREA.DAT"));
  seen.HeapFree = HeapFreeTotal();
  seen.HeapLive = HeapLiveBlockCount();
  seen.OpenHandles = OpenDosHandleCount();
  seen.EmsInstalled = EmsManagerInstalled();
  seen.EmsHandles = EmsOpenHandleCount();
  return seen;
}

void ExpectSameRun(const RunSeen& got, const RunSeen& expected) {
  EXPECT_EQ(got.Code, expected.Code);
  EXPECT_EQ(got.Window, expected.Window);
  EXPECT_EQ(got.Notes, expected.Notes);
  EXPECT_EQ(got.Trace, expected.Trace);
  EXPECT_EQ(got.DosCalls, expected.DosCalls);
  EXPECT_TRUE(got.StoreFiles == expected.StoreFiles);
  EXPECT_TRUE(got.AreaFile == expected.AreaFile);
  EXPECT_EQ(got.HeapFree, expected.HeapFree);
  EXPECT_EQ(got.HeapLive, expected.HeapLive);
  EXPECT_EQ(got.OpenHandles, expected.OpenHandles);
  EXPECT_EQ(got.EmsInstalled, expected.EmsInstalled);
  EXPECT_EQ(got.EmsHandles, expected.EmsHandles);
}

struct LeftBehind {
  std::string Name;
  bool WithEms;  // the clean runs have the EMS manager installed
  // What happens before the reset, in the environment of the clean runs' files.
  std::function<void(const testkit::TestEnvironment&, const Files&)> Before;
};

std::vector<LeftBehind> Cases() {
  return {
      {"ACleanRun", false,
       [](const testkit::TestEnvironment& env, const Files& files) {
         CleanRun(env, files, false);
       }},
      {"ACleanRunInExpandedMemory", true,
       [](const testkit::TestEnvironment& env, const Files& files) { CleanRun(env, files, true); }},
      {"AWalkStoppedByAFailedRead", true,
       [](const testkit::TestEnvironment& env, const Files& files) {
         LayFiles(env, files);
         InstallEmsManager(EmsManagerSettings{});
         ArmDosFault(DosFault{40, DosRead, DosFaultKind::DosError, DosAccessDenied});
         sweep_test::RunSweepInProcess();
       }},
      {"AHeapThatRanOutHalfWay", false,
       [](const testkit::TestEnvironment& env, const Files& files) {
         LayFiles(env, files);
         ArmHeapRoomFailure(20);
         sweep_test::RunSweepInProcess();
       }},
      {"FaultsStillArmedAndATraceRunning", true,
       [](const testkit::TestEnvironment& env, const Files& files) {
         LayFiles(env, files);
         InstallEmsManager(EmsManagerSettings{});
         ArmEmsFault(0x44, 100000, 0x80);
         ArmDosFault(DosFault{1000000, 0, DosFaultKind::DosError, DosAccessDenied});
         testkit::ArmHostFault({1000000, testkit::HostFaultKind::Errno, 5});
         ArmHeapRoomFailure(1000000);
         ArmHeapGetFailure(1000000);
         SetDosHandleLimit(9);
         StartDosTrace();
       }},
      {"AnEngineStartedWithAStoreOpen", true,
       [](const testkit::TestEnvironment& env, const Files& files) {
         LayFiles(env, files);
         InstallEmsManager(EmsManagerSettings{});
         StartRunTime();
         InstallDefaultServiceTable();
         StartEmsHeap();
         StartEngine();
         InitEngine(false, 100000, 8);
         ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
         StoreHandle store = nullptr;
         OpenStore(store, "ALLFILES", false, false, false, false);
         ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
         int32_t recNo = 0;
         KeyText key;
         StepKey(store, 2, recNo, key);
         ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
       }},
  };
}

TEST(EnvironmentResetTest, ARunAfterTheResetIsTheRunOfAFreshEnvironment) {
  testkit::FileListOptions list;
  list.Seed = 23;
  list.EntryCount = 400;
  list.AreaCount = 6;
  list.OfflinePercent = 30;
  const std::vector<testkit::FileEntry> entries = testkit::GenerateFileList(list);
  for (const LeftBehind& c : Cases()) {
    SCOPED_TRACE(c.Name);
    testkit::TestEnvironment env;
    testkit::FileListStoreOptions store;
    store.ItemsPerPage = 8;  // more pages than the page buffer has frames: the walk evicts
    testkit::WriteFileListStore(env.Dir(), entries, store);
    const Files files = testkit::SnapshotDirectory(env.Dir());
    const RunSeen fresh = CleanRun(env, files, c.WithEms);
    ASSERT_EQ(fresh.Code, 0);
    ASSERT_FALSE(fresh.Trace.empty());
    ASSERT_NE(fresh.StoreFiles, files);  // the sweep marked entries

    env.ResetState();
    c.Before(env, files);
    env.ResetState();
    ExpectSameRun(CleanRun(env, files, c.WithEms), fresh);
  }
}

}  // namespace
