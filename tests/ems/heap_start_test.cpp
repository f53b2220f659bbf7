// The heap's start: how free pages are spread over the ten handles, the run table it builds,
// what it leaves behind when any manager call fails, its exit procedure and its error report.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "ems/ems_driver.h"
#include "platform/machine/real_memory.h"
#include "platform/runtime/runtime.h"
#include "platform/screen/screen.h"
#include "tests/ems/ems_fixture.h"

using namespace offsweep;

namespace emstest {
namespace {

using HeapStartTest = EmsTest;

// A mapping of the caller's own that every start must leave as it found it.
uint16_t ShowCallerPage() {
  const uint16_t handle = EmsAllocate(1);
  Registers regs;
  ClearRegisters(regs);
  regs.AX = 2;  // physical page 2
  regs.DX = handle;
  EXPECT_EQ(EmsCall(0x44, regs), 0);
  return handle;
}

void ExpectCallerPageShown(uint16_t handle) {
  const EmsPhysicalPage shown = EmsMappedPage(2);
  EXPECT_TRUE(shown.Mapped);
  EXPECT_EQ(shown.Handle, handle);
  EXPECT_FALSE(EmsMappedPage(0).Mapped);
}

TEST_F(HeapStartTest, SpreadsUsablePagesOverEightDataHandles) {
  struct Case {
    uint16_t FreePages;
    bool Ready;
    uint16_t Usable;
  } cases[] = {
      {11, false, 0},     {12, true, 8},      {13, true, 9},      {27, true, 23},
      {2044, true, 2040}, {2045, true, 2041}, {2048, true, 2044}, {2051, true, 2047},
      {2052, false, 0},   {4000, false, 0},   {40000, false, 0},  // above 32767: negative
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("free pages " + std::to_string(c.FreePages));
    EmsManagerSettings settings = Settings(static_cast<uint16_t>(c.FreePages + 1));
    InstallEmsManager(settings);
    EmsState.Ready = false;
    const uint16_t caller = ShowCallerPage();  // takes one of the pages
    ASSERT_EQ(EmsHeapStart(0), c.Ready);
    ExpectCallerPageShown(caller);
    if (!c.Ready) {
      EXPECT_EQ(EmsOpenHandleCount(), 1);
      continue;
    }
    const uint16_t q = c.Usable / 8;
    const uint16_t r = c.Usable % 8;
    EXPECT_EQ(HandleEntry(SwapEntry).PageCount, 1);
    EXPECT_EQ(HandleEntry(TableEntry).PageCount, 3);
    for (int entry = 1; entry <= 8; ++entry) {
      EXPECT_EQ(HandleEntry(entry).PageCount, entry <= 8 - r ? q : q + 1) << entry;
    }
    // Every data page is one whole free run, each named exactly once.
    std::set<std::pair<int, int>> pages;
    for (const RunEntry& run : RunTable()) {
      EXPECT_EQ(run.FirstUnit, 0);
      EXPECT_EQ(run.Count, 256);
      ASSERT_GE(run.HandleIndex, 1);
      ASSERT_LE(run.HandleIndex, 8);
      EXPECT_LT(run.LogicalPage, HandleEntry(run.HandleIndex).PageCount);
      pages.insert({run.HandleIndex, run.LogicalPage});
    }
    EXPECT_EQ(EmsState.RunCount, c.Usable);
    EXPECT_EQ(pages.size(), c.Usable);
    EXPECT_EQ(EmsFreePages(), 0);
    // Between operations the table's mapping is held under the table handle only.
    EXPECT_TRUE(EmsSavedMapPresent(HandleEntry(TableEntry).Handle));
    EXPECT_FALSE(EmsSavedMapPresent(HandleEntry(SwapEntry).Handle));
    EmsHeapShutDown(8);
    EXPECT_EQ(EmsOpenHandleCount(), 1);
    EXPECT_EQ(EmsFreePages(), c.FreePages);
  }
}

TEST_F(HeapStartTest, ReserveIsLeftToOthers) {
  InstallEmsManager(Settings(17));
  EXPECT_FALSE(EmsHeapStart(6));
  EXPECT_TRUE(EmsHeapStart(5));
  EXPECT_EQ(EmsState.RunCount, 8);
  EXPECT_EQ(EmsFreePages(), 5);
}

// Fails each manager call of the start in turn: the start says false, every handle it took is
// released, no mapping stays saved and the caller's mapping is shown as before.
TEST_F(HeapStartTest, AnyFailedManagerCallLeavesNothingBehind) {
  for (int f : {0x41, 0x42, 0x43, 0x44, 0x46, 0x47, 0x48}) {
    const auto function = static_cast<uint8_t>(f);
    for (uint32_t call = 1;; ++call) {
      SCOPED_TRACE("function " + std::to_string(function) + " call " + std::to_string(call));
      InstallEmsManager(Settings(40));
      EmsState.Ready = false;
      const uint16_t caller = ShowCallerPage();
      ArmEmsFault(function, call, 0x80);
      const uint32_t before = EmsFunctionCallCount(function);
      const bool ready = EmsHeapStart(0);
      if (EmsFunctionCallCount(function) - before < call) {
        EXPECT_TRUE(ready);  // the fault was not reached: the start runs through
        EmsHeapShutDown(8);
        break;
      }
      EXPECT_FALSE(ready);
      EXPECT_FALSE(EmsState.Ready);
      EXPECT_EQ(EmsOpenHandleCount(), 1);
      EXPECT_FALSE(EmsSavedMapPresent(caller));
      for (uint16_t h = 1; h < 20; ++h) EXPECT_FALSE(EmsSavedMapPresent(h)) << h;
      ExpectCallerPageShown(caller);
      EXPECT_EQ(EmsFreePages(), 39);
      ASSERT_LT(call, 20u);
    }
  }
  EXPECT_TRUE(Reported.empty());
}

TEST_F(HeapStartTest, ExitProcedureReleasesTheHandlesAndHandsOver) {
  InstallEmsManager(Settings(40));
  static bool previousRan = false;
  previousRan = false;
  RunTime.ExitProc = [] { previousRan = true; };
  StartEmsHeap();
  ASSERT_TRUE(EmsState.Ready);
  EXPECT_EQ(EmsOpenHandleCount(), 10);
  ASSERT_EQ(EmsSaveMapping(), 1);  // a slot still held at exit is emptied before the release
  RunExitProcedures();
  EXPECT_TRUE(previousRan);
  EXPECT_FALSE(EmsState.Ready);
  EXPECT_EQ(EmsOpenHandleCount(), 0);
  EXPECT_EQ(EmsFreePages(), 40);
}

TEST_F(HeapStartTest, ExitProcedureWithoutAManagerOnlyHandsOver) {
  static bool previousRan = false;
  previousRan = false;
  RunTime.ExitProc = [] { previousRan = true; };
  StartEmsHeap();
  EXPECT_FALSE(EmsState.Ready);
  RunExitProcedures();
  EXPECT_TRUE(previousRan);
}

// A second start keeps the procedure it chained first as its successor: the chain runs the
// heap's procedure once and then the one installed before it, instead of itself for ever.
TEST_F(HeapStartTest, ASecondStartChainsTheExitProcedureOnce) {
  InstallEmsManager(Settings(40));
  static int previousRuns = 0;
  previousRuns = 0;
  const ExitProcedure previous = [] { ++previousRuns; };
  RunTime.ExitProc = previous;
  StartEmsHeap();
  const ExitProcedure heapProc = RunTime.ExitProc;
  ASSERT_NE(heapProc, previous);
  StartEmsHeap();
  EXPECT_EQ(RunTime.ExitProc, heapProc);
  EXPECT_EQ(EmsOpenHandleCount(), 10) << "the heap holds its memory once";
  // One step of the chain by hand (a loop would never end): the heap's procedure hands over
  // to the earlier one, not to itself.
  RunTime.ExitProc = nullptr;
  heapProc();
  EXPECT_EQ(RunTime.ExitProc, previous);
  EXPECT_EQ(EmsOpenHandleCount(), 0);
  RunExitProcedures();
  EXPECT_EQ(previousRuns, 1);
}

TEST_F(HeapStartTest, EveryOperationBeforeAStartReportsError50) {
  EmsBlockRef ref{1, 0};
  EmsGetBlock(ref, 100);
  EXPECT_TRUE(IsNoBlock(ref));
  EmsFreeBlock(EmsBlockRef{1, 0}, 100);
  EXPECT_TRUE(IsNilPointer(EmsMapBlock(EmsBlockRef{1, 0})));
  EXPECT_EQ(EmsSaveMapping(), 255);
  EmsRestoreMapping(1);
  EXPECT_EQ(Reported, (std::vector<uint16_t>{50, 50, 50, 50, 50}));
}

std::string Shown;
void Capture(std::string_view bytes) { Shown += bytes; }
void Nothing() {}
const ScreenRenderer Capturing = {Capture, Nothing, Nothing};
struct Halted {
  int Code;
};
void ThrowHalt(int code) { throw Halted{code}; }

// Without a hook the error is written on its own line and the program ends with code 0, its
// exit procedures having run (which gives the handles back).
TEST_F(HeapStartTest, ErrorWithoutAHookIsWrittenAndEndsTheProgram) {
  InstallEmsManager(Settings(40));
  StartEmsHeap();
  ASSERT_TRUE(EmsState.Ready);
  EmsState.ReportHook = nullptr;
  Shown.clear();
  SetScreenRenderer(&Capturing);
  void (*savedTerminate)(int) = RunTime.HaltTerminate;
  RunTime.HaltTerminate = ThrowHalt;
  int code = -1;
  try {
    EmsRestoreMapping(3);  // nothing saved there: 112
  } catch (const Halted& halted) {
    code = halted.Code;
  }
  RunTime.HaltTerminate = savedTerminate;
  SetScreenRenderer(SilentRenderer());
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Shown, "\r\nEMSHeap: error 112\r\n");
  EXPECT_EQ(EmsOpenHandleCount(), 0);
}

TEST_F(HeapStartTest, HookAnsweringTrueEndsTheProgram) {
  StartHeap();
  EmsState.ReportHook = [](uint16_t code) {
    Reported.push_back(code);
    return true;
  };
  void (*savedTerminate)(int) = RunTime.HaltTerminate;
  RunTime.HaltTerminate = ThrowHalt;
  EXPECT_THROW(EmsRestoreMapping(9), Halted);
  RunTime.HaltTerminate = savedTerminate;
  EXPECT_EQ(Reported, std::vector<uint16_t>{113});
}

}  // namespace
}  // namespace emstest
