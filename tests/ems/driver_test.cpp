// Detection of the manager (by the 67h vector's device header, else by opening the device)
// and the failure values of the wrapped interrupt 67h services.
#include <gtest/gtest.h>

#include <cstring>

#include "ems/ems_driver.h"
#include "platform/dos/dos_service_table.h"
#include "platform/dos/emulated_dos.h"
#include "platform/machine/real_memory.h"
#include "tests/ems/ems_fixture.h"

using namespace offsweep;

namespace emstest {
namespace {

using DriverTest = EmsTest;

// Finding the manager and starting the heap are judged apart. The vector route needs all eight
// bytes of the name, case included. Either route is enough for the heap, but the version counts
// too: 0x32 starts it, while 0x30 is found both ways and still refused.
TEST_F(DriverTest, DetectionAndTheHeapStartFollowVectorNameAndVersion) {
  struct Case {
    const char* What;
    bool HookVector;
    const char* HeaderName;
    bool OpenableByName;
    uint8_t Version;
    bool ByVector, ByName, Ready;
  } cases[] = {
      {"manager as installed", true, "EMMXXXX0", true, 0x40, true, true, true},
      {"version 3.2", true, "EMMXXXX0", true, 0x32, true, true, true},
      {"version 3.0", true, "EMMXXXX0", true, 0x30, true, true, false},
      {"zero vector, found by name", false, "EMMXXXX0", true, 0x40, false, true, true},
      {"zero vector, no device", false, "EMMXXXX0", false, 0x40, false, false, false},
      {"last byte of the name differs", true, "EMMXXXX1", true, 0x40, false, true, true},
      {"first byte differs, no device", true, "FMMXXXX0", false, 0x40, false, false, false},
      {"lower-case name, no device", true, "emmxxxx0", false, 0x40, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EmsManagerSettings settings = Settings(64, c.Version);
    settings.HookVector = c.HookVector;
    std::memcpy(settings.DeviceName, c.HeaderName, 9);
    settings.OpenableByName = c.OpenableByName;
    InstallEmsManager(settings);
    // Cleared by hand so that the check after EmsHeapStart shows this row's answer and not one
    // left by the row before.
    EmsState.Ready = false;
    EXPECT_EQ(EmsPresentByVector(), c.ByVector);
    EXPECT_EQ(EmsPresentByName(), c.ByName);
    EXPECT_EQ(OpenDosHandleCount(), 0);
    EXPECT_EQ(EmsHeapStart(0), c.Ready);
    EXPECT_EQ(EmsState.Ready, c.Ready);
    EXPECT_EQ(EmsOpenHandleCount(), c.Ready ? 10 : 0);
    if (c.Ready) EmsHeapShutDown(8);
    // This holds for the rows that were not ready too: a refused start must keep no handle.
    EXPECT_EQ(EmsOpenHandleCount(), 0);
    EXPECT_TRUE(Reported.empty());
  }
}

// The device cannot be opened by name here, so only taking the zero vector for a pointer to a
// device header could find a manager. The name is written over 0000:000A to 0000:0011: the segment
// of vector 2, all of vector 3 and the offset of vector 4.
TEST_F(DriverTest, ZeroVectorIsNotFollowedIntoTheVectorTable) {
  EmsManagerSettings settings = Settings(64);
  settings.HookVector = false;
  settings.OpenableByName = false;
  InstallEmsManager(settings);
  // 0000:000A lies inside the vector table; make it spell the device name there.
  for (int i = 0; i < 8; ++i) WriteRealByte(0, static_cast<uint16_t>(0x0A + i), "EMMXXXX0"[i]);
  EXPECT_FALSE(EmsPresentByVector());
  EXPECT_FALSE(EmsHeapStart(0));
}

TEST_F(DriverTest, NoManagerMeansNotReadyAndNothingTaken) {
  EXPECT_FALSE(EmsPresentByVector());
  EXPECT_FALSE(EmsPresentByName());
  EXPECT_FALSE(EmsHeapStart(0));
  EXPECT_EQ(OpenDosHandleCount(), 0);
}

TEST_F(DriverTest, FailedServicesGiveTheirFailureValues) {
  InstallEmsManager(Settings(64));
  // Taken before the faults are armed, so that the release has a real handle to fail on. Its 2
  // pages are why 62 of 64 are free later: the failed EmsAllocate(1) took none.
  const uint16_t handle = EmsAllocate(2);
  ArmEmsFault(0x46, 1, 0x80);
  ArmEmsFault(0x41, 1, 0x80);
  ArmEmsFault(0x42, 1, 0x80);
  ArmEmsFault(0x43, 1, 0x80);
  ArmEmsFault(0x45, 1, 0x80);
  EXPECT_EQ(EmsVersion(), 0);
  EXPECT_TRUE(IsNilPointer(EmsPageFrame()));
  EXPECT_EQ(EmsFreePages(), 0xFFFF);
  EXPECT_EQ(EmsAllocate(1), 0xFFFF);
  EXPECT_FALSE(EmsRelease(handle));
  // And after the faults, the answers of a working manager.
  EXPECT_EQ(EmsVersion(), 0x40);
  EXPECT_EQ(EmsPageFrame().Segment, 0xE000);
  EXPECT_EQ(EmsFreePages(), 62);
  EXPECT_TRUE(EmsRelease(handle));
}

TEST_F(DriverTest, FailedOpenByNameLeavesNoFileOpen) {
  InstallEmsManager(Settings(64));
  // The first open fails with DOS error 5 (access denied); the installed manager would otherwise
  // be found by name.
  ArmDosFault(DosFault{1, 0x3D, DosFaultKind::DosError, 5});
  EXPECT_FALSE(EmsPresentByName());
  EXPECT_EQ(OpenDosHandleCount(), 0);
}

// Every wrapped service starts from a cleared register set.
Registers LastSeen;
// Copies the registers before passing the interrupt on, since the service answers in the same set.
void Watch(uint8_t number, Registers& regs) {
  LastSeen = regs;
  RaiseInterrupt(number, regs);
}

TEST_F(DriverTest, ServicesStartFromClearedRegisters) {
  InstallEmsManager(Settings(64));
  ServiceTable.SoftwareInterrupt = Watch;
  const uint16_t handle = EmsAllocate(3);
  EXPECT_EQ(LastSeen.AX, 0x4300);
  EXPECT_EQ(LastSeen.BX, 3);
  EXPECT_EQ(LastSeen.DS, ProgramDataSegment);
  EXPECT_EQ(LastSeen.ES, ProgramDataSegment);
  EXPECT_EQ(LastSeen.CX | LastSeen.DX | LastSeen.SI | LastSeen.DI | LastSeen.BP, 0);
  EmsRelease(handle);
  EXPECT_EQ(LastSeen.AX, 0x4500);
  EXPECT_EQ(LastSeen.DX, handle);
  // The 3 that EmsAllocate put in BX must not reach the next service.
  EXPECT_EQ(LastSeen.BX, 0);
  InstallDefaultServiceTable();
}

}  // namespace
}  // namespace emstest
