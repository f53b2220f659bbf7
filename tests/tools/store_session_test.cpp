// The start of a store tool's session in-process: an engine that cannot start is said so in
// the tool's words, with its code, and leaves nothing open.
#include "tools/store_session.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/engine_state.h"
#include "engine/result_meaning.h"
#include "platform/dos/emulated_dos.h"
#include "platform/runtime/heap.h"
#include "testkit/filelist.h"
#include "testkit/test_environment.h"

using namespace offsweep;

namespace {

TEST(StoreSessionTest, AnEngineThatCannotStartIsSaidSo) {
  testkit::TestEnvironment env;
  testkit::FileListOptions options;
  options.EntryCount = 10;
  testkit::WriteFileListStore(env.Dir(), testkit::GenerateFileList(options));
  ArmHeapRoomFailure(1);  // the page buffer's first frame
  std::string error;
  EXPECT_EQ(StartStoreSession(env.Dir(), HostLockWait{}, error), SessionStart::Failed);
  DisarmHeapRoomFailure();
  EXPECT_EQ(error, "the engine cannot start: " + ResultMeaning(Outcome.LastResult) + " (" +
                       std::to_string(Outcome.LastResult) + ")");
  EXPECT_NE(Outcome.LastResult, 0);
  EXPECT_EQ(OpenDosHandleCount(), 0);
  EXPECT_EQ(Engine.OpenStoreList, nullptr);
}

}  // namespace
