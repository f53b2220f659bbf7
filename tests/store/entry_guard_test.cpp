// The entry and exit steps around every public operation: refusals of bad handles, key
// numbers and calls before the start; the read-only turn of 10140 into 10397; the engine's
// start-up and exit handler with the critical-error hook.
#include <string>

#include "engine/engine_state.h"
#include "engine/file/storefile.h"
#include "platform/dos/dos_service_table.h"
#include "platform/dos/emulated_dos.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"
#include "tests/store/store_fixture.h"

using namespace offsweep;

namespace storetest {
namespace {

using EntryGuardTest = StoreTest;

TEST_F(EntryGuardTest, RefusesWhatIsNotAnOpenStore) {
  StoreHandle store = Open();
  StoreHandle copy = store;
  int32_t onStack = 0;
  Bytes buffer(RecordLength);

  struct Refused {
    const char* What;
    StoreHandle Handle;
  };
  // A pointer to memory that is no heap block is refused before anything is read from it.
  const Refused refusals[] = {
      {"nil", nullptr},
      {"NoStore", NoStore},
      {"foreign pointer", reinterpret_cast<StoreHandle>(&onStack)},
      {"inside a block", reinterpret_cast<StoreHandle>(reinterpret_cast<uint8_t*>(store) + 8)}};
  for (const Refused& r : refusals) {
    ReadRecord(r.Handle, 1, buffer.data(), buffer.size(), false);
    EXPECT_EQ(Outcome.LastResult, 10445) << r.What;
    EXPECT_EQ(LiveRecordCount(r.Handle), 0) << r.What;
    EXPECT_EQ(Outcome.LastResult, 10445) << r.What;
  }

  store->Signature[1] = 0x1118;
  EXPECT_EQ(LiveRecordCount(store), 0);
  EXPECT_EQ(Outcome.LastResult, 10445);
  store->Signature[1] = StoreSignature2;

  CloseStore(store);
  ASSERT_TRUE(Outcome.LastOk);
  EXPECT_EQ(store, nullptr);
  CloseStore(store);
  EXPECT_EQ(Outcome.LastResult, 10445);
  // The caller's stale copy names a freed block: refused without reading it.
  ReadRecord(copy, 1, buffer.data(), buffer.size(), false);
  EXPECT_EQ(Outcome.LastResult, 10445);
  CloseStore(copy);
  EXPECT_EQ(Outcome.LastResult, 10445);
}

TEST_F(EntryGuardTest, KeyNumbersOutsideTheStoreAreRefused) {
  StoreHandle store = Open();
  for (uint16_t key : std::initializer_list<uint16_t>{0, 3, 257, 0x400, 0xFFFF}) {
    RewindKey(store, key);
    EXPECT_EQ(Outcome.LastResult, 10164) << key;
    int32_t recNo = 0;
    KeyText text;
    StepKey(store, key, recNo, text);
    EXPECT_EQ(Outcome.LastResult, 10164) << key;
    SetResumeByKey(store, key, false);
    EXPECT_EQ(Outcome.LastResult, 10164) << key;
  }
  RewindKey(store, 2);
  EXPECT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  SetResumeByKey(store, 2, false);
  EXPECT_TRUE(Outcome.LastOk);
  EXPECT_FALSE(store->KeyTable[2]->ResumeByKey);
  CloseStore(store);
}

TEST_F(EntryGuardTest, SecondInitEngineIsRefusedAndChangesNothing) {
  StoreHandle store = Open();
  const uint32_t heapFree = HeapFreeTotal();
  PageSlot* head = Engine.RingHead;
  const uint16_t slots = Engine.SlotCount;
  EXPECT_EQ(InitEngine(false, 10000, 0), 0);
  EXPECT_EQ(Outcome.LastResult, 10450);
  EXPECT_EQ(HeapFreeTotal(), heapFree);
  EXPECT_EQ(Engine.RingHead, head);
  EXPECT_EQ(Engine.SlotCount, slots);
  EXPECT_EQ(LiveRecordCount(store), RecordCount);
  CloseStore(store);
  EXPECT_TRUE(Outcome.LastOk);
}

TEST_F(EntryGuardTest, DosErrorBecomes10397OnlyOnReadOnlyStores) {
  Bytes buffer(RecordLength);
  for (bool readOnly : {false, true}) {
    StoreHandle store = Open(readOnly);
    ArmDosFault(DosFault{1, 0x3F, DosFaultKind::DosError, 5});
    ReadRecord(store, 1, buffer.data(), buffer.size(), false);
    EXPECT_EQ(Outcome.LastResult, readOnly ? 10397 : 10140);
    // Other codes pass unchanged.
    ArmDosFault(DosFault{1, 0x3F, DosFaultKind::DosError, 6});
    ReadRecord(store, 1, buffer.data(), buffer.size(), false);
    EXPECT_EQ(Outcome.LastResult, 9904);
    CloseStore(store);
    EXPECT_TRUE(Outcome.LastOk);
  }
}

// Before InitEngine every operation is refused and its exit step changes nothing.
TEST(EntryGuardBeforeStart, EveryOperationIsRefused) {
  testkit::TestEnvironment env;
  WriteStore(env, StandardLayout());
  StoreHandle store = nullptr;
  OpenStore(store, "ALLFILES", false, false, false, false);
  EXPECT_EQ(Outcome.LastResult, 10455);
  EXPECT_EQ(store, nullptr);
  Engine.NetworkMode = true;
  EXPECT_TRUE(IsNetworked());  // the value is handed out all the same
  EXPECT_EQ(Outcome.LastResult, 10455);
  Engine.NetworkMode = false;
  Engine.EngineBusy = true;  // left alone by the refused call's exit step
  EXPECT_EQ(LiveRecordCount(NoStore), 0);
  EXPECT_EQ(Outcome.LastResult, 10455);
  EXPECT_TRUE(Engine.EngineBusy);
  Engine.EngineBusy = false;
  EXPECT_EQ(OpenDosHandleCount(), 0);
  EXPECT_EQ(GetDosCallCounts().Calls, 0u);
}

TEST_F(EntryGuardTest, BusyEngineRefusesAndLeavesTheRunningOperationAlone) {
  StoreHandle store = Open();
  Engine.EngineBusy = true;
  Engine.SavedMapping = 3;
  EXPECT_EQ(LiveRecordCount(store), 0);
  EXPECT_EQ(Outcome.LastResult, 10446);
  EXPECT_TRUE(Engine.EngineBusy);
  EXPECT_EQ(Engine.SavedMapping, 3);
  Engine.EngineBusy = false;
  Engine.SavedMapping = 0;
  CloseStore(store);
  EXPECT_TRUE(Outcome.LastOk);
}

TEST_F(EntryGuardTest, IsNetworkedIsFalseEvenWhenStartedNetworked) {
  EXPECT_FALSE(IsNetworked());
  EXPECT_TRUE(Outcome.LastOk);
}

// The hook notes a drive that is not ready and hands every critical error, registers
// unchanged, to the handler installed before it.
Registers SeenByPrevious;
int PreviousCalls = 0;
void PreviousHandler(Registers& regs) {
  SeenByPrevious = regs;
  ++PreviousCalls;
  SetLowByte(regs.AX, 3);  // fail the call
}

TEST(CriticalErrorHook, NotesDriveNotReadyAndChainsToThePreviousHandler) {
  testkit::TestEnvironment env;
  ServiceTable.SetVector(0x24, InterruptVector{FarPointer{0x1234, 0x0010}, PreviousHandler});
  StartEngine();
  EXPECT_NE(GetInterruptVector(0x24).Handler, PreviousHandler);
  StartEngine();  // a second start keeps the first one's kept vector: no loop

  for (uint16_t code : std::initializer_list<uint16_t>{0, 2, 0x0102, 12}) {
    Engine.DriveNotReady = false;
    PreviousCalls = 0;
    Registers regs;
    ClearRegisters(regs);
    regs.DI = code;
    regs.AX = 0x1A02;
    regs.BP = 0x4444;
    RaiseInterrupt(0x24, regs);
    EXPECT_EQ(PreviousCalls, 1) << code;
    EXPECT_EQ(SeenByPrevious.DI, code);
    EXPECT_EQ(SeenByPrevious.AX, 0x1A02);
    EXPECT_EQ(SeenByPrevious.BP, 0x4444);
    EXPECT_EQ(Engine.DriveNotReady, (code & 0xFF) == 2) << code;
  }

  RunExitProcedures();
  InterruptVector restored = GetInterruptVector(0x24);
  EXPECT_EQ(restored.Handler, PreviousHandler);
  EXPECT_EQ(restored.Address.Segment, 0x1234);
}

TEST_F(EntryGuardTest, ExitHandlerClosesEveryStoreAndKeepsTheFirstFailure) {
  WriteStore(env, StandardLayout(0), "SECOND");
  StoreHandle first = Open();
  StoreHandle second = nullptr;
  OpenStore(second, "SECOND", false, false, false, false);
  ASSERT_TRUE(Outcome.LastOk);
  // The first store's index close fails; the second store closes cleanly.
  ArmDosFault(DosFault{1, 0x3E, DosFaultKind::DosError, 6});
  CloseAllStores();
  EXPECT_FALSE(Outcome.LastOk);
  EXPECT_EQ(Outcome.LastResult, 10160);
  EXPECT_EQ(Engine.OpenStoreList, nullptr);
  EXPECT_EQ(OpenDosHandleCount(), 0);
  EXPECT_EQ(LiveRecordCount(first), 0);
  EXPECT_EQ(LiveRecordCount(second), 0);
}

// What the last operation left behind (a failure the program did not look at, a drive that
// was not ready for other code of the program) is not the exit handler's closes' own: a store
// whose close writes nothing back closes cleanly, as one that writes back does.
TEST_F(EntryGuardTest, ExitHandlerClosesAreNotFailedByWhatCameBefore) {
  struct Before {
    const char* What;
    bool StaleFailure;
    bool DriveFlag;
  } const cases[] = {
      {"a failure left unread", true, false},
      {"a drive-not-ready flag raised outside the engine", false, true},
  };
  struct Mode {
    bool ReadOnly, SaveMode;
  } const modes[] = {{false, false}, {true, false}, {false, true}};
  for (const Before& b : cases) {
    for (const Mode& m : modes) {
      SCOPED_TRACE(std::string(b.What) + (m.ReadOnly ? ", read-only" : "") +
                   (m.SaveMode ? ", save mode" : ""));
      StoreHandle store = Open(m.ReadOnly, m.SaveMode);
      ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
      Bytes buffer(RecordLength);
      if (b.StaleFailure) {
        WriteRecord(store, 0, buffer.data(), buffer.size(), false);
        ASSERT_EQ(Outcome.LastResult, ResultWriteRecordZero);
      }
      if (b.DriveFlag) Engine.DriveNotReady = true;
      CloseAllStores();
      EXPECT_TRUE(Outcome.LastOk);
      EXPECT_EQ(Outcome.LastResult, ResultOk);
      EXPECT_EQ(Engine.OpenStoreList, nullptr);
      EXPECT_EQ(OpenDosHandleCount(), 0);
      Engine.DriveNotReady = false;
    }
  }
}

TEST_F(EntryGuardTest, ExitHandlerRunsFromTheExitChain) {
  StoreHandle store = Open();
  // A header changed in memory reaches the disk through the exit handler's close.
  store->KeyTable[0]->FreeCount = 2;
  RunExitProcedures();
  EXPECT_EQ(Engine.OpenStoreList, nullptr);
  EXPECT_EQ(OpenDosHandleCount(), 0);
  Bytes data = File("ALLFILES.DAT");
  EXPECT_EQ(data[4], 2);
  EXPECT_TRUE(Outcome.LastOk);
}

}  // namespace
}  // namespace storetest
