// A failure the run time kept pending from a file of its own (a drive that is not ready) fails
// the engine's next file step with 10110 even when DOS carried that step out: a handle DOS gave
// out for it must not stay open behind the engine's back.
#include "engine/engine_state.h"
#include "engine/file/storefile.h"
#include "platform/dos/dos_functions.h"
#include "platform/dos/dos_service_table.h"
#include "platform/dos/emulated_dos.h"
#include "platform/runtime/runtime.h"
#include "tests/store/store_fixture.h"

using namespace offsweep;

namespace storetest {
namespace {

using PendingFailureTest = StoreTest;

// A handle that DOS granted to a step failed on the pending drive-not-ready result is closed
// again (OpenStoreFile, CreateStoreFile): otherwise it would stay open in DOS, one per failed
// attempt, and OpenStore's promise that nothing stays open would be broken.
TEST_F(PendingFailureTest, OpenThatDosGrantedButDriveNotReadyFailsLeavesNoHandle) {
  // An empty save file: DOS opens it, and the pending 152 then fails that very step.
  testkit::WriteHostFile(env.Path("ALLFILES.DIA"), Bytes{0x00});
  const Baseline before = Take();
  SetPendingIOResult(152);
  StoreHandle store = nullptr;
  OpenStore(store, "ALLFILES", false, false, false, false);
  EXPECT_EQ(Outcome.LastResult, 10110);
  EXPECT_EQ(store, nullptr);
  EXPECT_EQ(OpenDosHandleCount(), 0) << "after failed open";
  ExpectUnchanged(before);
  // The condition is gone: the next attempt opens the store.
  OpenStore(store, "ALLFILES", false, false, false, false);
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  EXPECT_EQ(OpenDosHandleCount(), 2) << "data and index files";
  CloseStore(store);
  EXPECT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  EXPECT_EQ(OpenDosHandleCount(), 0);
}

// The run time takes a drive-not-ready result of its own while DOS creates the save file: the
// create is carried out, then failed by the pending 152.
void CreateMeetsPendingDriveNotReady(Registers& regs) {
  if (HighByte(regs.AX) == DosCreate) SetPendingIOResult(152);
  EmulatedDosCall(regs);
}

// The same for the save file that an open with SaveMode creates: the handle DOS granted is
// closed, the open fails with 10110, and the file that the failed open created is deleted.
TEST_F(PendingFailureTest, CreateThatDosGrantedButDriveNotReadyFailsLeavesNoHandle) {
  const Baseline before = Take();
  ServiceTable.DosCall = CreateMeetsPendingDriveNotReady;
  StoreHandle store = nullptr;
  OpenStore(store, "ALLFILES", false, false, true, false);
  InstallDefaultServiceTable();
  EXPECT_EQ(Outcome.LastResult, 10110);
  EXPECT_EQ(store, nullptr);
  EXPECT_EQ(OpenDosHandleCount(), 0) << "after failed open";
  EXPECT_FALSE(IOResultPending());
  ExpectUnchanged(before);

  OpenStore(store, "ALLFILES", false, false, true, false);
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  EXPECT_EQ(OpenDosHandleCount(), 3) << "data, index and save files";
  CloseStore(store);
  EXPECT_EQ(OpenDosHandleCount(), 0);
}

// CloseStoreFile forgets a handle that DOS did close when the step is failed on the pending
// drive-not-ready result: a StoreFile keeping the freed number, which DOS hands to the next
// file opened, would send the store's later writes into that other file.
TEST_F(PendingFailureTest, CloseThatDosCarriedOutForgetsTheHandle) {
  StoreFile file;
  AssignStoreFile(file, "ALLFILES.DAT");
  OpenStoreFile(file, false);
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  SetPendingIOResult(152);
  CloseStoreFile(file);
  EXPECT_EQ(Outcome.LastResult, 10110);
  EXPECT_EQ(OpenDosHandleCount(), 0);
  EXPECT_EQ(file.Handle, NotOpenHandle);
  // Whatever the StoreFile holds now must not reach the next file DOS opens.
  StoreFile other;
  AssignStoreFile(other, "ALLFILES.IX");
  ClearResult();  // the file layer never sets Outcome.LastOk true itself
  OpenStoreFile(other, false);
  ASSERT_TRUE(Outcome.LastOk);
  EXPECT_NE(file.Handle, other.Handle);
  CloseStoreFile(other);
}

}  // namespace
}  // namespace storetest
