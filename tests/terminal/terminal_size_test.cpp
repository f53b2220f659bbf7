// The sweep in terminals of other sizes than the screen's 80 x 25: a shorter one (60 x 20)
// shows the status rows on its last rows while the walk runs, a larger one (100 x 40) the
// whole screen at its top left with nothing beside or below it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testkit/filelist.h"
#include "testkit/forked_runs.h"
#include "testkit/programs_under_test.h"
#include "tmux_session.h"

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::string>;

const std::string FillGlyph = "\xE2\x96\xA0";  // the small square, as the terminal shows it

// The first `columns` characters of `text` centred in 80 columns of fill, as a terminal of
// that width shows a status row.
std::string CentredRow(const std::string& text, int columns) {
  const int left = (80 - static_cast<int>(text.size())) / 2;
  std::string row;
  for (int column = 0; column < 80 && column < columns; ++column) {
    const int at = column - left;
    row += at >= 0 && at < static_cast<int>(text.size())
               ? std::string(1, text[static_cast<size_t>(at)])
               : FillGlyph;
  }
  return row;
}

// One run of the program in a pane of the given size on a store long enough to be watched.
class SizedRun {
 public:
  SizedRun() {
    std::string pattern = (fs::temp_directory_path() / "offsweep-size-XXXXXX").string();
    root_ = mkdtemp(pattern.data()) != nullptr ? pattern : "";
    fs::create_directory(root_ + "/STORE");
    testkit::FileListOptions options;
    options.Seed = 21;
    options.EntryCount = 100000;
    options.AreaCount = 8;
    options.RepeatNamePercent = 0;
    entries_ = testkit::GenerateFileList(options);
    testkit::WriteFileListStore(root_ + "/STORE", entries_);
    session_ = std::make_unique<terminaltest::TmuxSession>(root_);
  }
  ~SizedRun() {
    session_.reset();  // ends the server while its socket still exists
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  bool Start(int columns, int rows) {
    const std::string program = terminaltest::ShellQuoted(testkit::SweepProgram());
    return session_->Start("cd " + terminaltest::ShellQuoted(root_ + "/STORE") +
                               "\nexport LANG=C.UTF-8 LC_ALL=C.UTF-8\n"
                               "sh -c 'echo $$ > ../program.pid; exec \"$0\"' " +
                               program +
                               "\necho $? > ../status.part && mv ../status.part ../program.status\n"
                               "exec sleep 600\n",
                           columns, rows) &&
           (session_->Release(), true);
  }

  bool Ended() const { return fs::exists(root_ + "/program.status"); }

  // Polls the pane until `ready` holds; false if the program ended first.
  bool WaitForScreen(const std::function<bool(const Rows&)>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < deadline && !Ended()) {
      if (ready(session_->Capture())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // SIGTERM, then the exit status once the program has ended.
  int StopAndWait() {
    pid_t pid = 0;
    std::ifstream(root_ + "/program.pid") >> pid;
    if (pid <= 0 || kill(pid, SIGTERM) != 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < deadline && !Ended()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int status = -1;
    std::ifstream(root_ + "/program.status") >> status;
    return status;
  }

  Rows Capture() { return session_->Capture(); }

 private:
  std::string root_;
  std::vector<testkit::FileEntry> entries_;
  std::unique_ptr<terminaltest::TmuxSession> session_;
};

bool HasText(const Rows& rows, size_t row, const std::string& text) {
  return rows.size() > row && rows[row].find(text) != std::string::npos;
}

class TerminalSize : public testing::Test {
 protected:
  void SetUp() override {
    if (!terminaltest::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    if (const std::string why = testkit::ForkUnavailableReason(); !why.empty()) GTEST_SKIP() << why;
  }
};

TEST_F(TerminalSize, AShorterTerminalShowsTheStatusRowsOnItsLastRows) {
  SizedRun run;
  ASSERT_TRUE(run.Start(60, 20));
  // Screen rows 6 to 25 are shown: the status rows are the pane's rows 18 to 20.
  ASSERT_TRUE(run.WaitForScreen([](const Rows& rows) {
    return HasText(rows, 17, "Processing:") && HasText(rows, 18, "Currently on area") &&
           HasText(rows, 19, "]  ");
  })) << "the status rows never showed on the last rows";
  const Rows rows = run.Capture();
  ASSERT_EQ(rows.size(), 20u);
  for (size_t row = 0; row < 17; ++row) EXPECT_EQ(rows[row], "") << "row " << row + 1;
  EXPECT_EQ(rows[18], CentredRow(" Currently on area ", 60));
  const size_t name = rows[17].find("Processing:  ") + 13;
  const std::string file = rows[17].substr(name, rows[17].find(' ', name) - name);
  EXPECT_EQ(rows[17], CentredRow(" Processing:  " + file + " ", 60));

  EXPECT_EQ(run.StopAndWait(), 0);
  // What stays in the shell: the window as the program left it, from its top.
  const Rows after = run.Capture();
  ASSERT_GE(after.size(), 3u);
  EXPECT_EQ(after[0], "");
  EXPECT_EQ(after[1], "Sweep stopped early: interrupted");
  EXPECT_EQ(after[2].substr(0, 60),
            std::string("Quenby Systems is in no way responsible for your data loss caused")
                .substr(0, 60));
}

TEST_F(TerminalSize, ALargerTerminalShowsTheScreenAtItsTopLeft) {
  SizedRun run;
  ASSERT_TRUE(run.Start(100, 40));
  ASSERT_TRUE(run.WaitForScreen([](const Rows& rows) {
    return HasText(rows, 22, "Processing:") && HasText(rows, 23, "Currently on area");
  })) << "the status rows never showed on rows 23 to 25";
  const Rows rows = run.Capture();
  ASSERT_EQ(rows.size(), 40u);
  for (size_t row = 0; row < 22; ++row) EXPECT_EQ(rows[row], "") << "row " << row + 1;
  EXPECT_EQ(rows[23], CentredRow(" Currently on area ", 80));  // all 80 columns, none beyond
  const size_t name = rows[22].find("Processing:  ") + 13;
  const std::string file = rows[22].substr(name, rows[22].find(' ', name) - name);
  EXPECT_EQ(rows[22], CentredRow(" Processing:  " + file + " ", 80));
  for (size_t row = 25; row < 40; ++row) EXPECT_EQ(rows[row], "") << "row " << row + 1;
  EXPECT_EQ(run.StopAndWait(), 0);
}

}  // namespace
