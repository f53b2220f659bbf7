// The emulated expanded-memory manager: LIM status codes, pages that keep their bytes behind
// the page frame, saved mappings, fault injection and removal.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ems/ems_driver.h"
#include "platform/dos/emulated_dos.h"
#include "platform/machine/interrupt_vectors.h"
#include "platform/machine/real_memory.h"
#include "tests/ems/ems_fixture.h"

using namespace offsweep;

namespace emstest {
namespace {

constexpr uint16_t FrameSegment = 0xE000;

// Everything except AX, BX and DX goes in as zero, and al fills AX with a zero high byte. EmsCall
// works on regs in place, so out receives the registers as the call left them, for functions that
// answer in BX or DX besides the status.
uint8_t Call(uint8_t function, uint16_t al, uint16_t bx, uint16_t dx, Registers* out = nullptr) {
  Registers regs;
  ClearRegisters(regs);
  regs.AX = al;
  regs.BX = bx;
  regs.DX = dx;
  const uint8_t status = EmsCall(function, regs);
  if (out != nullptr) *out = regs;
  return status;
}

// Physical page n starts n * 16384 bytes into the frame, so window 2 is at offset 0x8000. The
// argument must stay within 0 to 3: 4 * 16384 is 65536, which the cast to 16 bits would turn into
// offset 0, the first window again.
uint8_t* Window(int physical) {
  return RealAddress(FrameSegment, static_cast<uint16_t>(physical * 16384), 16384);
}

// Each case starts with 20 usable pages out of a total of 24, of which handle owns four, so 16 are
// free. The expected counts and refusals below rest on these numbers.
class ManagerTest : public EmsTest {
 protected:
  void SetUp() override {
    EmsTest::SetUp();
    EmsManagerSettings settings = Settings(20);
    settings.TotalPages = 24;  // four pages belong to another program
    InstallEmsManager(settings);
    handle = EmsAllocate(4);
    // EmsAllocate reports failure as 0xFFFF. A fatal failure in SetUp keeps the test body from
    // running with a handle that names nothing.
    ASSERT_NE(handle, 0xFFFF);
  }
  uint16_t handle = 0;
};

TEST_F(ManagerTest, AnswersLimStatusCodes) {
  Registers saved;
  // The save has to come before the table: it is what makes the release row answer 0x86 and the
  // second save answer 0x8D.
  ASSERT_EQ(Call(0x47, 0, 0, handle, &saved), 0);
  // This handle has no saved mapping, so restoring it gives 0x8E. Its page also brings the free
  // count to 15, so a request for 16 is refused as more than are free, while 25 exceeds even the
  // total of 24.
  const uint16_t other = EmsAllocate(1);
  struct Case {
    const char* What;
    uint8_t Function;
    uint16_t AL, BX, DX;
    uint8_t Status;
  } cases[] = {
      {"status", 0x40, 0, 0, 0, 0x00},
      {"map: physical page 4", 0x44, 4, 0, handle, 0x8B},
      {"map: handle never given", 0x44, 0, 0, 77, 0x83},
      {"map: logical page past the handle", 0x44, 0, 4, handle, 0x8A},
      {"map: last logical page", 0x44, 3, 3, handle, 0x00},
      {"map: unmap request", 0x44, 3, 0xFFFF, handle, 0x00},
      {"allocate: zero pages", 0x43, 0, 0, 0, 0x89},
      {"allocate: more than the manager has", 0x43, 0, 25, 0, 0x87},
      {"allocate: more than are free", 0x43, 0, 16, 0, 0x88},
      {"release: mapping saved under it", 0x45, 0, 0, handle, 0x86},
      {"release: bad handle", 0x45, 0, 0, 0, 0x83},
      {"save: already saved", 0x47, 0, 0, handle, 0x8D},
      {"save: bad handle", 0x47, 0, 0, 200, 0x83},
      {"restore: none saved", 0x48, 0, 0, other, 0x8E},
      {"unknown function", 0x4F, 0, 0, 0, 0x84},
  };
  // The allocate and release rows are all refused, and the rows that succeed merely read the
  // status or map and unmap window 3. The page counts checked after the loop therefore still
  // reflect the two handles alone.
  for (const Case& c : cases) {
    EXPECT_EQ(Call(c.Function, c.AL, c.BX, c.DX), c.Status) << c.What;
  }
  Registers regs;
  ASSERT_EQ(Call(0x42, 0, 0, 0, &regs), 0);
  EXPECT_EQ(regs.BX, 15);  // 20 free less 4 and 1
  EXPECT_EQ(regs.DX, 24);
  ASSERT_EQ(Call(0x41, 0, 0, 0, &regs), 0);
  EXPECT_EQ(regs.BX, FrameSegment);
  ASSERT_EQ(Call(0x46, 0, 0, 0, &regs), 0);
  EXPECT_EQ(LowByte(regs.AX), 0x40);
  // Restoring uses up the saved mapping, and with it goes the reason for the 0x86 above, so the
  // release of handle now succeeds.
  ASSERT_EQ(Call(0x48, 0, 0, handle), 0);
  EXPECT_TRUE(EmsRelease(handle));
  EXPECT_TRUE(EmsRelease(other));
  ASSERT_EQ(Call(0x42, 0, 0, 0, &regs), 0);
  EXPECT_EQ(regs.BX, 20);
  EXPECT_EQ(EmsOpenHandleCount(), 0);
}

TEST_F(ManagerTest, RunsOutOfHandles) {
  EmsManagerSettings settings = Settings(20);
  settings.HandleLimit = 2;
  // Installing again starts with no handles: the one from SetUp must not count, or the second
  // allocation would already meet the limit of 2. Plenty of pages remain, so the refusal with 0x85
  // comes from the handles and not from the pages.
  InstallEmsManager(settings);
  EXPECT_NE(EmsAllocate(1), 0xFFFF);
  EXPECT_NE(EmsAllocate(1), 0xFFFF);
  EXPECT_EQ(Call(0x43, 0, 1, 0), 0x85);
}

TEST_F(ManagerTest, PagesKeepTheirBytesThroughMapsSavesAndRestores) {
  for (uint16_t page = 0; page < 4; ++page) {
    // Window 0 is reused for all four pages, so each map has to store the bytes of the page it
    // pushes out before it shows the next. Page n ends up filled with 0x10 + n.
    ASSERT_EQ(Call(0x44, 0, page, handle), 0);
    std::memset(Window(0), 0x10 + page, 16384);
  }
  // Page 3 is still shown in window 0; page 1 goes into window 2 as well.
  ASSERT_EQ(Call(0x44, 2, 1, handle), 0);
  Window(0)[5] = 0xEE;
  ASSERT_EQ(Call(0x47, 0, 0, handle), 0);  // the save takes the write in
  ASSERT_EQ(Call(0x44, 0, 0, handle), 0);
  EXPECT_EQ(Window(0)[5], 0x10);
  Window(0)[6] = 0xAB;  // changed after the save, before the restore
  ASSERT_EQ(Call(0x48, 0, 0, handle), 0);
  EXPECT_EQ(Window(0)[5], 0xEE);  // page 3 again
  EXPECT_EQ(Window(2)[0], 0x11);  // page 1
  std::vector<uint8_t> page(16384);
  // Page 0 left the window through the restore rather than a map, so this shows that a restore
  // also stores the outgoing bytes. The write of 0xAB must survive there and must not reach page
  // 3, whose byte 6 is still 0x13.
  ASSERT_TRUE(ReadEmsPage(handle, 0, page.data()));
  EXPECT_EQ(page[6], 0xAB);
  ASSERT_TRUE(ReadEmsPage(handle, 3, page.data()));
  EXPECT_EQ(page[5], 0xEE);
  EXPECT_EQ(page[6], 0x13);
}

TEST_F(ManagerTest, TwoWindowsOfOnePageNeverDiverge) {
  ASSERT_EQ(Call(0x44, 0, 2, handle), 0);
  ASSERT_EQ(Call(0x44, 1, 2, handle), 0);
  // Each window gets one write that the other lacks. Copying either window whole over the other
  // would lose a byte, so the changes have to be merged.
  Window(0)[100] = 1;
  Window(1)[200] = 2;
  ASSERT_EQ(Call(0x40, 0, 0, 0), 0);  // any call brings the views together
  EXPECT_EQ(Window(0)[200], 2);
  EXPECT_EQ(Window(1)[100], 1);
  ASSERT_EQ(Call(0x44, 0, 0xFFFF, handle), 0);
  EXPECT_EQ(Window(0)[100], 0);  // unmapped
  // This takes page 2 out of its last window, so the read below has to find both bytes in the
  // stored page.
  ASSERT_EQ(Call(0x44, 1, 0, handle), 0);
  std::vector<uint8_t> page(16384);
  ASSERT_TRUE(ReadEmsPage(handle, 2, page.data()));
  EXPECT_EQ(page[100], 1);
  EXPECT_EQ(page[200], 2);
}

TEST_F(ManagerTest, ReleasedPagesDisappearFromTheFrameAndFromSavedMappings) {
  const uint16_t other = EmsAllocate(1);
  ASSERT_EQ(Call(0x44, 1, 0, other), 0);
  Window(1)[0] = 9;
  // The mapping saved under handle now names a page that belongs to other. Releasing other must
  // clear window 1 and that saved entry too, or the restore would bring back a page that is no
  // longer allocated.
  ASSERT_EQ(Call(0x47, 0, 0, handle), 0);
  ASSERT_TRUE(EmsRelease(other));
  EXPECT_FALSE(EmsMappedPage(1).Mapped);
  EXPECT_EQ(Window(1)[0], 0);
  ASSERT_EQ(Call(0x48, 0, 0, handle), 0);
  EXPECT_FALSE(EmsMappedPage(1).Mapped);
}

TEST_F(ManagerTest, ArmedFaultAnswersOnceAndChangesNothing) {
  // The arguments are the function, which of its calls is to fail, and the status to give. The
  // first map passes, the second answers 0x80 without mapping, and the third works again. The
  // refused call still counts, hence 3.
  ArmEmsFault(0x44, 2, 0x80);
  ASSERT_EQ(Call(0x44, 0, 1, handle), 0);
  EXPECT_EQ(Call(0x44, 1, 2, handle), 0x80);
  EXPECT_FALSE(EmsMappedPage(1).Mapped);
  EXPECT_EQ(Call(0x44, 1, 2, handle), 0);
  EXPECT_TRUE(EmsMappedPage(1).Mapped);
  EXPECT_EQ(EmsFunctionCallCount(0x44), 3u);

  // Faults on different functions can be armed side by side. The wrappers hide the status:
  // EmsAllocate turns it into 0xFFFF and EmsRelease into false, and handle stays open.
  ArmEmsFault(0x43, 1, 0x88);
  ArmEmsFault(0x45, 1, 0x80);
  EXPECT_EQ(EmsAllocate(1), 0xFFFF);
  EXPECT_FALSE(EmsRelease(handle));
  EXPECT_EQ(EmsOpenHandleCount(), 1);
  ArmEmsFault(0x46, 1, 0x80);
  DisarmEmsFaults();
  EXPECT_EQ(EmsVersion(), 0x40);
}

TEST_F(ManagerTest, RemovalPutsBackVectorDeviceAndMemory) {
  // The manager from SetUp has to go first, so that the next install finds the vector set here and
  // has something recognisable to put back.
  RemoveEmsManager();
  InterruptVector before;
  before.Address = FarPointer{0x1234, 0x0010};
  SetInterruptVector(0x67, before);
  InstallEmsManager(Settings(8));
  EXPECT_EQ(GetInterruptVector(0x67).Address.Segment, 0xC800);
  EXPECT_NE(RealAddress(FrameSegment, 0, 65536), nullptr);
  EXPECT_TRUE(EmsPresentByName());
  RemoveEmsManager();
  EXPECT_EQ(GetInterruptVector(0x67).Address.Segment, 0x1234);
  EXPECT_EQ(GetInterruptVector(0x67).Handler, nullptr);
  EXPECT_EQ(RealAddress(FrameSegment, 0, 1), nullptr);
  // Programs look for the driver's name at offset 0x0A of the segment that vector 0x67 points to,
  // so a byte left there could still announce a manager.
  EXPECT_EQ(ReadRealByte(0xC800, 0x0A), 0);
  EXPECT_FALSE(EmsPresentByName());
  EXPECT_EQ(OpenDosHandleCount(), 0);
}

}  // namespace
}  // namespace emstest
