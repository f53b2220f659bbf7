// The program as main starts it: the run time, the notes, the screen kit and the engine's
// layers before the run. The in-process runs of the other tests start the parts themselves,
// so only this test sees that the program's own start leaves none out.
#include "sweep/program_start.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/engine_state.h"
#include "platform/dos/emulated_dos.h"
#include "platform/ems_manager/ems_manager.h"
#include "platform/runtime/runtime.h"
#include "sweep/run_options.h"
#include "sweep_fixture.h"
#include "testkit/filelist.h"
#include "testkit/forked_runs.h"
#include "testkit/store_writer.h"
#include "testkit/test_environment.h"

using namespace offsweep;

namespace {

// Where the run halts: whether the engine's layers ran under it. The EMS heap, started on the
// installed manager, asked it for pages; the engine's critical-error hook turned the drive
// that stopped being ready into the engine's code; and the store is closed.
[[noreturn]] void JudgeTheRun(int code) {
  uint32_t emsCalls = 0;
  for (int function = 0x40; function <= 0x5F; ++function) {
    emsCalls += EmsFunctionCallCount(static_cast<uint8_t>(function));
  }
  const std::string window = sweep_test::WindowText();
  const bool started = code == 0 && emsCalls > 0 && DosFaultFired() &&
                       window.rfind("Sweep stopped early: engine error 10110", 0) == 0 &&
                       Engine.OpenStoreList == nullptr;
  std::_Exit(started ? 0 : 1);
}

TEST(ProgramStartTest, TheProgramStartsTheEngineLayersBeforeItsRun) {
  if (const std::string why = testkit::ForkUnavailableReason(); !why.empty()) GTEST_SKIP() << why;
  testkit::TestEnvironment env;
  testkit::FileListOptions options;
  options.EntryCount = 200;
  testkit::WriteFileListStore(env.Dir(), testkit::GenerateFileList(options));
  // In a child process: the program's start chooses a renderer and takes the stop signals.
  EXPECT_EXIT(
      {
        InstallEmsManager(EmsManagerSettings{});
        ArmDosFault({60, 0, DosFaultKind::CriticalError, 2});
        RunTime.HaltTerminate = JudgeTheRun;
        StartAndRunProgram(RunOptions{});
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
