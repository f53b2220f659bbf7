// The built program on a store whose last update was interrupted: the pending save file is
// replayed when the program opens the store, the repaired tree is what gets swept, and the
// save file is gone afterwards.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/little_endian.h"
#include "testkit/filelist.h"
#include "testkit/savefile_writer.h"
#include "testkit/store_writer.h"
#include "testkit/test_environment.h"

namespace {

using testkit::Bytes;
namespace fs = std::filesystem;

// A directory laid out as the host has it: the store in STORE/, FILEAREA.DAT beside STORE/.
class HostLayout {
 public:
  HostLayout() {
    std::string pattern = (fs::temp_directory_path() / "offsweep-repair-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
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
    pid_t child = fork();
    if (child == 0) {
      if (chdir(Store().c_str()) != 0) _exit(126);
      int in = open("/dev/null", O_RDONLY);
      int out = open((root_ + "/output.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0) _exit(126);
      dup2(in, 0);
      dup2(out, 1);
      dup2(out, 2);
      unsetenv("TERM");
      execl(OFFSWEEP_BINARY, OFFSWEEP_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  std::string root_;
};

// The leaf pages of key 2 of a file-list index, read back as save-file images.
std::vector<testkit::SavePageImage> LeafPagesOfKeyTwo(const Bytes& index) {
  const int32_t column = LoadLe32(&index[12]);  // key 1's page length
  const int32_t pageLength = LoadLe32(&index[column + 12]);
  const int32_t row = column + pageLength;
  const int32_t allocated = LoadLe32(&index[column + 8]);
  const int keyLength = (pageLength - 6) / 62 - 9;
  std::vector<testkit::SavePageImage> leaves;
  for (int32_t n = 1; n <= allocated; ++n) {
    const uint8_t* page = &index[static_cast<size_t>(n) * row + column];
    testkit::SavePageImage image;
    image.KeyNo = 2;
    image.KeyLength = keyLength;
    image.PageNo = n;
    image.LeftChild = LoadLe32(page + 2);
    bool leaf = image.LeftChild == 0;
    for (int i = 0; i < LoadLe16(page); ++i) {
      const uint8_t* item = page + 6 + i * (keyLength + 9);
      image.Items.push_back({LoadLe32(item), LoadLe32(item + 4),
                             std::string(reinterpret_cast<const char*>(item + 9), item[8])});
      leaf = leaf && image.Items.back().Child == 0;
    }
    if (leaf && !image.Items.empty()) leaves.push_back(image);
  }
  return leaves;
}

TEST(ProgramRepair, PendingSaveFileIsReplayedBeforeTheSweep) {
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
  auto leaves = LeafPagesOfKeyTwo(index);
  ASSERT_GT(leaves.size(), 3u);
  Bytes damaged = index;
  const int32_t column = LoadLe32(&index[12]);
  const int32_t row = column + LoadLe32(&index[column + 12]);
  std::vector<Bytes> blocks;
  for (const auto& leaf : leaves) {
    StoreLe16(&damaged[static_cast<size_t>(leaf.PageNo) * row + column], 0);
    blocks.push_back(testkit::EncodePageImageBlock(leaf));
  }
  blocks.push_back(testkit::EncodeEndBlock());

  HostLayout unrepaired;
  testkit::WriteFileListStore(unrepaired.Store(), entries, storeOptions);
  testkit::WriteHostFile(unrepaired.Path("ALLFILES.IX"), damaged);
  ASSERT_EQ(unrepaired.Run(), 0);
  ASSERT_NE(testkit::ReadHostFile(unrepaired.Path("ALLFILES.DAT")), swept)
      << "the emptied leaves must matter to the sweep";

  HostLayout pending;
  testkit::WriteFileListStore(pending.Store(), entries, storeOptions);
  testkit::WriteHostFile(pending.Path("ALLFILES.IX"), damaged);
  testkit::WriteSaveFile(pending.Path("ALLFILES.DIA"), testkit::MakeSaveFile(blocks));
  ASSERT_EQ(pending.Run(), 0);
  EXPECT_EQ(testkit::ReadHostFile(pending.Path("ALLFILES.IX")), index);
  EXPECT_EQ(testkit::ReadHostFile(pending.Path("ALLFILES.DAT")), swept);
  EXPECT_FALSE(testkit::HostFileExists(pending.Path("ALLFILES.DIA")));
}

}  // namespace
