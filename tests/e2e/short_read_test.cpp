// The built program under host reads cut short: every pread of a run over a store whose
// index waits for its repair from a pending save file is cut to half in turn, by a library
// preloaded into the program. Each run exits 0 and leaves every record as it was or as swept;
// one that gave up the save file has repaired the index; a clean run after it leaves the
// files exactly as one undisturbed run does.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host_dir.h"
#include "testkit/filelist.h"
#include "testkit/savefile_writer.h"
#include "testkit/test_environment.h"

using namespace offsweep;

namespace {

using Files = std::map<std::string, std::vector<unsigned char>>;

const std::string DataFile = "STORE/ALLFILES.DAT";
const std::string IndexFile = "STORE/ALLFILES.IX";
const std::string SaveFile = "STORE/ALLFILES.DIA";

void Lay(const e2e::HostDir& host, const Files& files) {
  for (const auto& [name, bytes] : files) testkit::WriteHostFile(host.RootPath(name), bytes);
}

bool EachRecordAsBeforeOrAfter(const std::vector<unsigned char>& now,
                               const std::vector<unsigned char>& before,
                               const std::vector<unsigned char>& after) {
  if (now.size() != before.size() || now.size() != after.size()) return false;
  for (size_t start = 0; start < now.size(); start += testkit::FileListRecordLength) {
    const size_t length = std::min<size_t>(testkit::FileListRecordLength, now.size() - start);
    auto same = [&](const std::vector<unsigned char>& other) {
      return std::equal(now.begin() + static_cast<std::ptrdiff_t>(start),
                        now.begin() + static_cast<std::ptrdiff_t>(start + length),
                        other.begin() + static_cast<std::ptrdiff_t>(start));
    };
    if (!same(before) && !same(after)) return false;
  }
  return true;
}

TEST_F(ShortReadTest, EveryHostReadCutShortInTurn) {
  if (const std::string why = testkit::PreloadUnavailableReason(); !why.empty())
    GTEST_SKIP() << why;
  testkit::FileListOptions options;
  options.Seed = 23;
  options.EntryCount = 30;
  options.AreaCount = 3;
  options.OfflinePercent = 40;
  testkit::FileListStoreOptions storeOptions;
  storeOptions.ItemsPerPage = 3;
  Files before;
  {
    e2e::HostDir host;
    testkit::WriteFileListStore(host.Store(), testkit::GenerateFileList(options), storeOptions);
    const auto repair =
        testkit::MakePendingLeafRepair(testkit::ReadHostFile(host.RootPath(IndexFile)));
    testkit::WriteHostFile(host.RootPath(IndexFile), repair.DamagedIndex);
    testkit::WriteHostFile(host.RootPath(SaveFile), repair.SaveFile);
    before = host.Snapshot();
  }

  Files after;
  long reads = 0;
  {
    e2e::HostDir host;
    Lay(host, before);
    const std::string countFile = host.Root() + "/preads";
    ASSERT_EQ(e2e::RunProgramWithShortPreadIn(host.Store(), 0, countFile).ExitCode, 0);
    std::ifstream(countFile) >> reads;
    std::remove(countFile.c_str());
    after = host.Snapshot();
    ASSERT_EQ(after.count(SaveFile), 0u);
    ASSERT_NE(after.at(IndexFile), before.at(IndexFile));
  }
  ASSERT_GT(reads, 30);

  for (long n = 1; n <= reads; ++n) {
    SCOPED_TRACE("pread " + std::to_string(n));
    e2e::HostDir host;
    Lay(host, before);
    const e2e::ProgramRun run = e2e::RunProgramWithShortPreadIn(host.Store(), n);
    EXPECT_EQ(run.ExitCode, 0) << run.Stdout;
    const Files now = host.Snapshot();
    if (now == before || now == after) continue;
    EXPECT_TRUE(
        EachRecordAsBeforeOrAfter(now.at(DataFile), before.at(DataFile), after.at(DataFile)));
    if (now.count(SaveFile) == 0 || now.at(SaveFile) != before.at(SaveFile)) {
      EXPECT_EQ(now.at(IndexFile), after.at(IndexFile)) << "save file given up, index not repaired";
    }
    EXPECT_EQ(e2e::RunProgramIn(host.Store()).ExitCode, 0);
    EXPECT_TRUE(host.Snapshot() == after) << "the clean rerun";
  }
}

}  // namespace
