#include <gtest/gtest.h>

#include "platform/machine/interrupt_vectors.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"

using namespace offsweep;

namespace {

TEST(RunTimeStartTest, ResetsHeapAndPendingResultAndFailsCriticalErrors) {
  ResetInterruptVectors();
  SetHeapCapacity(1000);
  HeapGet(100);
  SetPendingIOResult(100);

  StartRunTime();

  EXPECT_EQ(HeapFreeTotal(), DefaultHeapCapacity);
  EXPECT_EQ(HeapLiveBlockCount(), 0u);
  EXPECT_FALSE(IOResultPending());
  const InterruptVector vector = GetInterruptVector(0x24);
  ASSERT_NE(vector.Handler, nullptr);
  EXPECT_FALSE(IsNilPointer(vector.Address));

  // Whatever answer the registers came with (ignore, retry), the handler fails the call and
  // leaves every other register alone.
  for (int answer : {0, 1, 2}) {
    Registers regs;
    regs.AX = static_cast<uint16_t>(0x1A00 | answer);
    regs.DI = 0x0002;
    RaiseInterrupt(0x24, regs);
    EXPECT_EQ(regs.AX, 0x1A03);
    EXPECT_EQ(regs.DI, 0x0002);
  }
  ResetInterruptVectors();
}

}  // namespace
