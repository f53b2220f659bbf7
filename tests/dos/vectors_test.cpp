// The interrupt vector table in real memory, the real-mode memory model, and the DOS service
// table's default entries.
#include <gtest/gtest.h>

#include <array>

#include "platform/dos/dos_service_table.h"
#include "platform/dos/emulated_dos.h"
#include "platform/machine/interrupt_vectors.h"
#include "platform/machine/real_memory.h"
#include "testkit/test_environment.h"
#include "tests/dos/dos_calls.h"

using namespace offsweep;

namespace {

// Code that runs during static initialisation already finds the default entries.
const DosVersionNumber VersionAtStaticInit = ServiceTable.DosVersion();

// Kept at namespace scope because CountingHandler is a plain function with no state of its own.
// The fixture sets it back to zero before each test, so a test can expect exact counts.
int RaisedCount = 0;
void CountingHandler(Registers& regs) {
  ++RaisedCount;
  regs.BX = 0xBEEF;
}

class VectorsTest : public ::testing::Test {
 protected:
  void SetUp() override { RaisedCount = 0; }
  testkit::TestEnvironment env;
};

// Checks only what was stored before main ran, so no table installed by another test can have
// supplied these values.
TEST(ServiceTableStart, DefaultsAreInPlaceBeforeAnyInstall) {
  EXPECT_EQ(VersionAtStaticInit.Major, 5);
  EXPECT_EQ(VersionAtStaticInit.Minor, 0);
}

TEST_F(VectorsTest, VectorsLiveInRealMemoryAsOffsetThenSegment) {
  Registers regs;
  ClearRegisters(regs);
  // AH = 25h sets a vector and AL = 67h names it. DS:DX holds the address, and the host function
  // to run travels beside it in Handler.
  regs.AX = 0x2567;
  regs.DS = 0xC800;
  regs.DX = 0x0012;
  regs.Handler = CountingHandler;
  ASSERT_FALSE(DosCall(regs).Failed);

  std::array<uint8_t, 4> bytes{};
  // An entry takes four bytes, so vector 67h starts at 0x19C. Both words are stored low byte
  // first: offset 0x0012 gives 12 00, segment 0xC800 gives 00 C8.
  ReadRealBytes(0, 0x67 * 4, bytes.data(), bytes.size());
  EXPECT_EQ(bytes, (std::array<uint8_t, 4>{0x12, 0x00, 0x00, 0xC8}));

  // Cleared first, so that ES, BX and Handler can only hold what function 35h returns.
  ClearRegisters(regs);
  regs.AX = 0x3567;
  ASSERT_FALSE(DosCall(regs).Failed);
  EXPECT_EQ(regs.ES, 0xC800);
  EXPECT_EQ(regs.BX, 0x0012);
  EXPECT_EQ(regs.Handler, CountingHandler);

  // The table is read from real memory: a byte written there is what 35h reports.
  WriteRealByte(0, 0x67 * 4 + 3, 0xD0);
  // Byte 3 of the entry is the high byte of the segment, so 0xC800 becomes 0xD000 while the offset
  // stays.
  const InterruptVector vector = ServiceTable.GetVector(0x67);
  EXPECT_EQ(vector.Address.Segment, 0xD000);
  EXPECT_EQ(vector.Address.Offset, 0x0012);
  EXPECT_EQ(GetInterruptVector(0x66).Handler, nullptr) << "neighbours untouched";
  EXPECT_TRUE(IsNilPointer(GetInterruptVector(0x68).Address));
}

TEST_F(VectorsTest, RaisingRunsTheHostHandlerIfThereIsOne) {
  ServiceTable.SetVector(0x67, InterruptVector{FarPointer{0xC800, 0}, CountingHandler});
  Registers regs;
  ClearRegisters(regs);
  ServiceTable.SoftwareInterrupt(0x67, regs);
  EXPECT_EQ(RaisedCount, 1);
  EXPECT_EQ(regs.BX, 0xBEEF);

  ClearRegisters(regs);
  regs.BX = 7;
  ServiceTable.SoftwareInterrupt(0x66, regs);
  EXPECT_EQ(regs.BX, 7) << "a vector without a handler leaves the registers";

  // The reset must drop the host handler as well as the address: raising 67h once more leaves the
  // count at 1.
  ResetInterruptVectors();
  ServiceTable.SoftwareInterrupt(0x67, regs);
  EXPECT_EQ(RaisedCount, 1);
  EXPECT_TRUE(IsNilPointer(GetInterruptVector(0x67).Address));
}

TEST_F(VectorsTest, SoftwareInterrupt21IsTheDosAndVersionsAreSettable) {
  SetDosVersion(3, 30);
  Registers regs;
  ClearRegisters(regs);
  // Function 30h answers with the major version in AL and the minor in AH, so 3.30 comes back as 3
  // and 30.
  regs.AX = 0x3000;
  ServiceTable.SoftwareInterrupt(0x21, regs);
  EXPECT_EQ(LowByte(regs.AX), 3);
  EXPECT_EQ(HighByte(regs.AX), 30);
  EXPECT_EQ(ServiceTable.DosVersion().Minor, 30);
  // The fault is aimed at function 30h. The table's DosVersion then reports major 0, neither the 3
  // set above nor the default 5.
  ArmDosFault(DosFault{1, 0x30, DosFaultKind::DosError, 5});
  EXPECT_EQ(ServiceTable.DosVersion().Major, 0) << "a failed version call is not version 5";

  ClearRegisters(regs);
  // Function 77h is not one the emulated DOS knows, and DOS error 1 means an invalid function
  // number.
  regs.AX = 0x7700;
  const DosAnswer unknown = DosCall(regs);
  EXPECT_TRUE(unknown.Failed);
  EXPECT_EQ(unknown.Value, 1u);
}

TEST_F(VectorsTest, InstallingTheDefaultsUndoesAReplacement) {
  ServiceTable.DosVersion = [] { return DosVersionNumber{2, 11}; };
  EXPECT_EQ(ServiceTable.DosVersion().Major, 2);
  InstallDefaultServiceTable();
  EXPECT_EQ(ServiceTable.DosVersion().Major, 5);
  EXPECT_EQ(ServiceTable.DosCall, EmulatedDosCall);
}

TEST(RealMemory, OnlyMappedBytesExist) {
  std::array<uint8_t, 32> device{};
  device[5] = 0x55;
  // The map keeps a pointer to the caller's bytes and makes no copy, so writes show up in the
  // array. The region has to be unmapped before the array goes out of scope.
  MapRealRegion(LinearAddress(0xC800, 0), device.data(), device.size());

  EXPECT_EQ(ReadRealByte(0xC800, 5), 0x55);
  // 0xC000 * 16 + 0x8005 and 0xC800 * 16 + 5 are both 0xC8005.
  EXPECT_EQ(ReadRealByte(0xC000, 0x8005), 0x55) << "another segment:offset of the same byte";
  WriteRealByte(0xC800, 31, 0x77);
  EXPECT_EQ(device[31], 0x77);
  WriteRealByte(0xC800, 32, 0x99);  // one past the region: dropped
  EXPECT_EQ(ReadRealByte(0xC800, 32), 0);

  // Filled with ones so that a byte left alone would show. Offsets 30 and 31 are mapped and give 0
  // and 0x77; 32 and 33 lie past the region and must be written as 0.
  std::array<uint8_t, 4> straddling{1, 1, 1, 1};
  ReadRealBytes(0xC800, 30, straddling.data(), straddling.size());
  EXPECT_EQ(straddling, (std::array<uint8_t, 4>{0, 0x77, 0, 0}));

  EXPECT_EQ(RealAddress(0xC800, 0, 32), device.data());
  // A pointer is given only if the whole range is mapped: 4 + 28 ends exactly at 32, while 4 + 29
  // is one byte too long. An empty range gets null too.
  EXPECT_EQ(RealAddress(0xC800, 4, 28), device.data() + 4);
  EXPECT_EQ(RealAddress(0xC800, 4, 29), nullptr);
  EXPECT_EQ(RealAddress(0xD000, 0, 1), nullptr);
  EXPECT_EQ(RealAddress(0xC800, 0, 0), nullptr);

  UnmapRealRegion(LinearAddress(0xC800, 0));
  EXPECT_EQ(ReadRealByte(0xC800, 5), 0);
  EXPECT_EQ(RealAddress(0xC800, 0, 1), nullptr);
}

TEST(RealMemory, OffsetsWrapInsideTheirSegment) {
  std::array<uint8_t, 0x10000> frame{};
  frame[0] = 0xA0;
  frame[0xFFFF] = 0xAF;
  MapRealRegion(LinearAddress(0xE000, 0), frame.data(), frame.size());
  std::array<uint8_t, 2> bytes{};
  // The second byte comes from offset 0 of the same segment, not from linear 0xF0000. A range that
  // wraps is not contiguous in the host's memory, so RealAddress refuses it below.
  ReadRealBytes(0xE000, 0xFFFF, bytes.data(), bytes.size());
  EXPECT_EQ(bytes, (std::array<uint8_t, 2>{0xAF, 0xA0}));
  EXPECT_EQ(RealAddress(0xE000, 0xFFFF, 2), nullptr);
  EXPECT_EQ(RealAddress(0xE000, 0, 0x10000), frame.data());
  UnmapRealRegion(LinearAddress(0xE000, 0));
}

TEST(RealMemory, TheVectorTableCannotBeUnmappedOrCovered) {
  std::array<uint8_t, 16> intruder{};
  intruder.fill(0xEE);
  // Covers 0x3F8 to 0x407: the last two vectors and eight bytes beyond the 1024-byte table. It is
  // refused as a whole, so 0x400 stays unmapped as well.
  MapRealRegion(0x3F8, intruder.data(), intruder.size());
  UnmapRealRegion(0);
  EXPECT_NE(RealAddress(0, 0, 1024), nullptr);
  EXPECT_EQ(RealAddress(0, 0, 1025), nullptr);
  // Had the region been accepted, this write would have landed in intruder[4], since 0x3FC - 0x3F8
  // = 4. 003F:000C is the same linear address.
  WriteRealByte(0, 0x3FC, 0x12);
  EXPECT_EQ(ReadRealByte(0x003F, 0x000C), 0x12);
  EXPECT_EQ(ReadRealByte(0x0040, 0), 0) << "the refused region is not mapped";
  EXPECT_EQ(intruder[4], 0xEE);
  ResetInterruptVectors();
}

TEST(RealMemory, MappingAgainReplacesTheOldRegion) {
  std::array<uint8_t, 8> first{};
  std::array<uint8_t, 8> second{};
  first.fill(1);
  second.fill(2);
  MapRealRegion(0xC8000, first.data(), first.size());
  // Overlaps the first region at 0xC8004 to 0xC8007. The older region goes entirely, including its
  // first four bytes, and does not come back when the newer one is unmapped.
  MapRealRegion(0xC8004, second.data(), second.size());
  EXPECT_EQ(ReadRealByte(0xC800, 0), 0);
  EXPECT_EQ(ReadRealByte(0xC800, 4), 2);
  UnmapRealRegion(0xC8004);
  EXPECT_EQ(ReadRealByte(0xC800, 4), 0);
}

}  // namespace
