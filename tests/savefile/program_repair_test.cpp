// The built program on a store whose last update was interrupted: the pending save file is
// replayed when the program opens the store, the repaired tree is what gets swept, and the
// save file is gone afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/little_endian.h"
#include "testkit/filelist.h"
#include "testkit/forked_runs.h"
#include "testkit/programs_under_test.h"
#include "testkit/savefile_writer.h"
#include "testkit/store_writer.h"
#include "testkit/test_environment.h"

using namespace offsweep;

namespace {

using testkit::Bytes;
namespace fs = std::filesystem;

// A directory laid out as the host has it: the store in STORE/, FILEAREA.DAT beside STORE/.
class HostLayout {
 public:
  HostLayout()
      : root_(
            testkit::MakeUniqueDirectory(fs::temp_directory_path().string(), "offsweep-repair-")) {
    fs::create_directory(Store());
  }
  ~HostLayout() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::string Store() const { return root_ + "/STORE"; }
  std::string Path(const std::string& name) const { return Store() + "/" + name; }

  // Runs the program in the store's directory, output to a file, no input; its exit code.
  int Run() const {
    return testkit::RunProgramIn(testkit::SweepProgram(), Store(), root_ + "/output.txt");
  }

 private:
  std::string root_;
};

TEST(ProgramRepair, PendingSaveFileIsReplayedBeforeTheSweep) {
  if (const std::string why = testkit::ProgramStartUnavailableReason(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  testkit::FileListOptions options;
  options.EntryCount = 300;
  options.AreaCount = 6;
  options.OfflinePercent = 30;
  const auto entries = testkit::GenerateFileList(options);
  testkit::FileListStoreOptions storeOptions;
  storeOptions.ItemsPerPage = 12;

  // What a sweep of the intact store writes.
  HostLayout intact;
  testkit::WriteFileListStore(intact.Store(), entries, storeOptions);
  const Bytes index = testkit::ReadHostFile(intact.Path("ALLFILES.IX"));
  ASSERT_EQ(intact.Run(), 0);
  const Bytes swept = testkit::ReadHostFile(intact.Path("ALLFILES.DAT"));

  // The same store with every leaf of key 2 emptied on disk, as if the update that wrote
  // them had stopped after logging their images.
  const testkit::PendingLeafRepair repair = testkit::MakePendingLeafRepair(index);
  ASSERT_GT(repair.Leaves.size(), 3u);
  const Bytes& damaged = repair.DamagedIndex;

  HostLayout unrepaired;
  testkit::WriteFileListStore(unrepaired.Store(), entries, storeOptions);
  testkit::WriteHostFile(unrepaired.Path("ALLFILES.IX"), damaged);
  ASSERT_EQ(unrepaired.Run(), 0);
  ASSERT_NE(testkit::ReadHostFile(unrepaired.Path("ALLFILES.DAT")), swept)
      << "the emptied leaves must matter to the sweep";

  HostLayout pending;
  testkit::WriteFileListStore(pending.Store(), entries, storeOptions);
  testkit::WriteHostFile(pending.Path("ALLFILES.IX"), damaged);
  testkit::WriteSaveFile(pending.Path("ALLFILES.DIA"), repair.SaveFile);
  ASSERT_EQ(pending.Run(), 0);
  EXPECT_EQ(testkit::ReadHostFile(pending.Path("ALLFILES.IX")), index);
  EXPECT_EQ(testkit::ReadHostFile(pending.Path("ALLFILES.DAT")), swept);
  EXPECT_FALSE(testkit::HostFileExists(pending.Path("ALLFILES.DIA")));
}

}  // namespace
