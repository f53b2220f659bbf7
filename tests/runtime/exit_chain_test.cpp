/*
 * Checks the chain of exit procedures that RunTime.ExitProc heads, run directly and through Halt.
 * Small procedures append a digit to Ran and put back the head they saved, so the string shows who
 * ran and in what order. The chain lives in globals, which the fixture clears around every test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/runtime/runtime.h"
#include "testkit/forked_runs.h"

using namespace offsweep;

namespace {

// Three units chained the usual way: each keeps the head it found and hands back to it.
std::string Ran;
ExitProcedure KeptByFirst, KeptBySecond, KeptByThird;

void FirstExit() {
  Ran += "1";
  RunTime.ExitProc = KeptByFirst;
}
void SecondExit() {
  Ran += "2";
  RunTime.ExitProc = KeptBySecond;
}
void ThirdExit() {
  Ran += "3";
  RunTime.ExitProc = KeptByThird;
}
void SelfishExit() { Ran += "S"; }  // does not hand over

// Each unit must save the head before replacing it; the other way round it would save itself and
// the chain would never end.
void ChainThreeUnits() {
  KeptByFirst = RunTime.ExitProc;
  RunTime.ExitProc = FirstExit;
  KeptBySecond = RunTime.ExitProc;
  RunTime.ExitProc = SecondExit;
  KeptByThird = RunTime.ExitProc;
  RunTime.ExitProc = ThirdExit;
}

struct HaltSeen {
  int Code;
};
// Throwing is how the test gets out of Halt, which does not return to its caller.
void ThrowOnHalt(int code) { throw HaltSeen{code}; }

class ExitChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Ran.clear();
    RunTime.ExitProc = nullptr;
  }
  void TearDown() override {
    RunTime.ExitProc = nullptr;
    RunTime.HaltTerminate = saved_;
  }
  // Initialised when the fixture is built, before a test body can replace the handler.
  void (*saved_)(int) = RunTime.HaltTerminate;
};

TEST_F(ExitChainTest, ProceduresRunInReverseOrderOfInstallation) {
  ChainThreeUnits();
  RunExitProcedures();
  EXPECT_EQ(Ran, "321");
  EXPECT_EQ(RunTime.ExitProc, nullptr);
}

TEST_F(ExitChainTest, ProcedureThatDoesNotHandOverEndsTheChain) {
  ChainThreeUnits();
  KeptBySecond = RunTime.ExitProc;  // the selfish unit sits between the second and the third
  RunTime.ExitProc = SelfishExit;
  KeptByThird = RunTime.ExitProc;
  RunTime.ExitProc = ThirdExit;
  RunExitProcedures();
  // S appears once and the head ends null, so the runner clears ExitProc before each call.
  EXPECT_EQ(Ran, "3S");
  EXPECT_EQ(RunTime.ExitProc, nullptr);
}

TEST_F(ExitChainTest, HaltRunsTheChainBeforeTerminating) {
  ChainThreeUnits();
  RunTime.HaltTerminate = ThrowOnHalt;
  try {
    Halt(7);
    FAIL() << "Halt returned";
  } catch (const HaltSeen& seen) {
    EXPECT_EQ(seen.Code, 7);
  }
  EXPECT_EQ(Ran, "321");
  EXPECT_EQ(RunTime.ExitProc, nullptr);
}

void ReportOnStderr() { std::fputs("chain ran\n", stderr); }

TEST_F(ExitChainTest, DefaultHaltEndsTheProcessWithTheCode) {
  if (const std::string why = testkit::DeathTestUnavailableReason(); !why.empty())
    GTEST_SKIP() << why;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        RunTime.ExitProc = ReportOnStderr;
        Halt(3);
      },
      ::testing::ExitedWithCode(3), "chain ran");
}

}  // namespace
