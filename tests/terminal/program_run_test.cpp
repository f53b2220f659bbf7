// The built program in a real terminal (a private tmux server): the full-screen picture while
// it sweeps, what stays readable after it, Ctrl-C ignored, SIGTERM ending the sweep cleanly,
// and plain output when standard output is not a usable terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testkit/filelist.h"
#include "testkit/test_environment.h"
#include "tmux_session.h"

namespace {

namespace fs = std::filesystem;
using terminaltest::ShellQuoted;
using terminaltest::TmuxSession;

const std::string DisclaimerFirstLine =
    "Quenby Systems is in no way responsible for your data loss caused";
const std::string Fill = "\xE2\x96\xA0";  // the small square, as the terminal shows it
const std::string EndMarker = "[[pane-end]]";

// Long enough that the walk lasts some seconds; the same files serve the tests that need a
// long run (each works on its own copy).
constexpr int LongEntryCount = 150000;
constexpr int AreaCount = 12;

std::string MakeTempDir() {
  std::string pattern = (fs::temp_directory_path() / "offsweep-term-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// The SGR parameters in force where `needle` first appears in a row captured with escapes.
std::set<int> SgrBefore(const std::string& escapedRow, const std::string& needle) {
  std::set<int> params;
  const size_t end = escapedRow.find(needle);
  if (end == std::string::npos) return params;
  static const std::regex sgr("\x1b\\[([0-9;]*)m");
  const std::string head = escapedRow.substr(0, end);
  for (auto it = std::sregex_iterator(head.begin(), head.end(), sgr); it != std::sregex_iterator();
       ++it) {
    std::istringstream list((*it)[1].str());
    bool any = false;
    for (std::string one; std::getline(list, one, ';');) {
      if (one.empty() || one == "0") {
        params.clear();
      } else {
        params.insert(std::atoi(one.c_str()));
      }
      any = true;
    }
    if (!any) params.clear();
  }
  return params;
}

std::string Repeat(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

// `text` centred in 80 columns of fill, as the status lines lay it out.
std::string Centred(const std::string& text) {
  const int left = (80 - static_cast<int>(text.size())) / 2;
  const int right = 80 - static_cast<int>(text.size()) - left;
  return Repeat(Fill, left) + text + Repeat(Fill, right);
}

std::string PadRight(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// The record as the sweep writes it back: off-line entries get the mark at the end of a
// description padded to 60 characters.
std::vector<uint8_t> SweptRecord(const testkit::FileEntry& entry) {
  std::vector<uint8_t> record = entry.Record;
  if ((entry.Flags & 0x40) == 0) return record;
  const int length = std::min<int>(record[74], 60);
  for (int i = length; i < 60; ++i) record[75 + i] = ' ';
  record[74] = 60;
  const std::string mark = "< OFFFLINE >";
  std::copy(mark.begin(), mark.end(), record.begin() + 123);
  return record;
}

// One program run in its own directory tree: STORE/ with the store, FILEAREA.DAT beside it.
class ProgramRun {
 public:
  ProgramRun() : root_(MakeTempDir()), session_(root_) {
    fs::create_directory(StoreDir());
  }
  ~ProgramRun() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  std::string StoreDir() const { return root_ + "/STORE"; }
  std::string Root() const { return root_; }

  // Starts the program in the pane. `environment` is added to a clean UTF-8 locale without
  // NO_COLOR; `outputTail` follows the program's command (a redirection, for instance).
  bool Launch(const std::string& environment = "", const std::string& outputTail = "",
              int columns = 80, int rows = 25) {
    const std::string program =
        "sh -c 'echo $$ > ../program.pid; exec \"$@\"' sh env -u NO_COLOR LANG=C.UTF-8 "
        "LC_ALL=C.UTF-8 " + environment + " " + ShellQuoted(OFFSWEEP_BINARY);
    const std::string script =
        "trap : INT\n"  // the shell outlives a Ctrl-C; the program gets default handling
        "cd " + ShellQuoted(StoreDir()) + "\n" +
        "{ " + program + "; echo $? > ../status.part; } " + outputTail + "\n" +
        "mv ../status.part ../program.status\n"
        "printf '\\n" + EndMarker + "'\n"
        "exec sleep 600\n";
    if (!session_.Start(script, columns, rows)) return false;
    session_.Release();
    return true;
  }

  // Waits for the program to end; its exit status, or nothing if it did not end in time.
  std::optional<int> WaitForExit() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream status(root_ + "/program.status");
      int code = -1;
      if (status >> code && session_.Recording().find(EndMarker) != std::string::npos) {
        return code;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

  bool Ended() const { return fs::exists(root_ + "/program.status"); }

  // Polls the pane until `ready` holds for its rows; false if the program ended first.
  bool WaitForScreen(const std::function<bool(const std::vector<std::string>&)>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < deadline && !Ended()) {
      if (ready(session_.Capture())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  pid_t ProgramPid() const {
    std::ifstream in(root_ + "/program.pid");
    pid_t pid = 0;
    in >> pid;
    return pid;
  }

  TmuxSession& Session() { return session_; }

 private:
  std::string root_;
  TmuxSession session_;
};

class ProgramInTerminal : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!terminaltest::TmuxAvailable()) return;
    testkit::FileListOptions options;
    options.Seed = 7;
    options.EntryCount = LongEntryCount;
    options.AreaCount = AreaCount;
    options.RepeatNamePercent = 0;
    LongList = new std::vector<testkit::FileEntry>(testkit::GenerateFileList(options));
    LongStoreRoot = new std::string(MakeTempDir());
    fs::create_directory(*LongStoreRoot + "/STORE");
    testkit::WriteFileListStore(*LongStoreRoot + "/STORE", *LongList);
  }
  static void TearDownTestSuite() {
    if (LongStoreRoot != nullptr) fs::remove_all(*LongStoreRoot);
    delete LongStoreRoot;
    delete LongList;
    LongStoreRoot = nullptr;
    LongList = nullptr;
  }

  void SetUp() override {
    if (!terminaltest::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  }

  static void CopyLongStore(ProgramRun& run) {
    fs::copy_file(*LongStoreRoot + "/FILEAREA.DAT", run.Root() + "/FILEAREA.DAT");
    for (const char* name : {"ALLFILES.DAT", "ALLFILES.IX"}) {
      fs::copy_file(*LongStoreRoot + "/STORE/" + name, run.StoreDir() + "/" + name);
    }
  }

  static void WriteSmallStore(ProgramRun& run, int entries) {
    testkit::FileListOptions options;
    options.EntryCount = entries;
    options.AreaCount = 3;
    testkit::WriteFileListStore(run.StoreDir(), testkit::GenerateFileList(options));
  }

  static std::vector<testkit::FileEntry>* LongList;
  static std::string* LongStoreRoot;
};

std::vector<testkit::FileEntry>* ProgramInTerminal::LongList = nullptr;
std::string* ProgramInTerminal::LongStoreRoot = nullptr;

// After the run the shell shows the window as the program left it: row 1 blank, the message
// from row 2 on.
TEST_F(ProgramInTerminal, MessageOfAMissingStoreStaysReadableBelowABlankFirstRow) {
  ProgramRun run;
  ASSERT_TRUE(run.Launch());
  ASSERT_EQ(run.WaitForExit(), 0);
  const std::vector<std::string> rows = run.Session().Capture();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0], "");
  EXPECT_EQ(rows[1], "Your FILEAREA.DAT file must be in the parent dir");
}

TEST_F(ProgramInTerminal, StatusLinesInColourWhileSweepingAndCtrlCDoesNotStopIt) {
  ProgramRun run;
  CopyLongStore(run);
  const std::vector<std::string> areaNames = testkit::DefaultAreaNames(AreaCount);
  ASSERT_TRUE(run.Launch());

  // Rows 24 and 25 appear once the walk has left area 1.
  ASSERT_TRUE(run.WaitForScreen([](const std::vector<std::string>& rows) {
    return rows.size() >= 25 && rows[23].find("Currently on area") != std::string::npos &&
           rows[22].find("Processing:") != std::string::npos;
  })) << "the status lines never appeared during the run";
  const std::vector<std::string> escaped = run.Session().Capture(true);
  const std::vector<std::string> rows = run.Session().Capture();
  run.Session().SendKeys("C-c");

  ASSERT_GE(rows.size(), 25u);
  EXPECT_EQ(rows[0], "");
  static const std::regex processing("^((?:\xE2\x96\xA0)*) Processing:  (\\S+) ((?:\xE2\x96\xA0)*)$");
  std::smatch file;
  ASSERT_TRUE(std::regex_match(rows[22], file, processing)) << rows[22];
  EXPECT_EQ(rows[22], Centred(" Processing:  " + file[2].str() + " "));
  EXPECT_EQ(rows[23], Centred(" Currently on area "));
  static const std::regex areaLine(
      "^(?:\xE2\x96\xA0)* \\[ *([0-9]+)\\]  (.*?)(?:\xE2\x96\xA0)*$");
  std::smatch area;
  ASSERT_TRUE(std::regex_match(rows[24], area, areaLine)) << rows[24];
  const int areaNumber = std::atoi(area[1].str().c_str());
  ASSERT_GE(areaNumber, 2);
  ASSERT_LE(areaNumber, AreaCount);
  char number[8];
  std::snprintf(number, sizeof number, "%3d", areaNumber);
  EXPECT_EQ(rows[24], Centred(" [" + std::string(number) + "]  " +
                              PadRight(areaNames[static_cast<size_t>(areaNumber) - 1], 32)));
  // The file on row 23 belongs to the area on row 25 (one snapshot of the screen).
  const auto shown = std::find_if(LongList->begin(), LongList->end(),
                                  [&](const testkit::FileEntry& e) { return e.Name == file[2].str(); });
  ASSERT_NE(shown, LongList->end()) << file[2].str();
  EXPECT_EQ(shown->Area, areaNumber);

  for (int row : {22, 23, 24}) {
    const std::set<int> sgr = SgrBefore(escaped[static_cast<size_t>(row)], Fill);
    EXPECT_TRUE(sgr.count(93) == 1 || (sgr.count(33) == 1 && sgr.count(1) == 1))
        << "row " << row + 1 << " is not bright yellow: " << escaped[static_cast<size_t>(row)].substr(0, 40);
    EXPECT_EQ(sgr.count(44), 1u) << "row " << row + 1 << " is not on blue";
  }

  ASSERT_EQ(run.WaitForExit(), 0);
  const std::vector<std::string> after = run.Session().Capture();
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after[0], "");
  EXPECT_EQ(after[1], DisclaimerFirstLine);
  // Ctrl-C did not cut the walk short: every entry was swept.
  const std::vector<uint8_t> data = testkit::ReadHostFile(run.StoreDir() + "/ALLFILES.DAT");
  size_t unswept = 0;
  for (const testkit::FileEntry& entry : *LongList) {
    const std::vector<uint8_t> expected = SweptRecord(entry);
    if (!std::equal(expected.begin(), expected.end(),
                    data.begin() + static_cast<long>(entry.RecNo) * testkit::FileListRecordLength)) {
      ++unswept;
    }
  }
  EXPECT_EQ(unswept, 0u);
  // The terminal got a bounded number of repaints, not one per entry.
  EXPECT_LT(run.Session().Recording().size(), size_t{4} << 20);
}

TEST_F(ProgramInTerminal, TermSignalEndsTheSweepCleanlyWithTheDisclaimer) {
  ProgramRun run;
  CopyLongStore(run);
  const std::vector<uint8_t> dataBefore = testkit::ReadHostFile(run.StoreDir() + "/ALLFILES.DAT");
  const std::vector<uint8_t> indexBefore = testkit::ReadHostFile(run.StoreDir() + "/ALLFILES.IX");
  ASSERT_TRUE(run.Launch());
  ASSERT_TRUE(run.WaitForScreen([](const std::vector<std::string>& rows) {
    return rows.size() >= 23 && rows[22].find("Processing:") != std::string::npos;
  })) << "the sweep never showed a file";
  ASSERT_GT(run.ProgramPid(), 0);
  ASSERT_EQ(kill(run.ProgramPid(), SIGTERM), 0);

  ASSERT_EQ(run.WaitForExit(), 0);
  const std::vector<std::string> after = run.Session().Capture();
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after[0], "");
  EXPECT_EQ(after[1], DisclaimerFirstLine);

  // Every record is either as it was or fully swept, the swept ones are a prefix of the walk,
  // and the header and the index are as they were.
  const std::vector<uint8_t> data = testkit::ReadHostFile(run.StoreDir() + "/ALLFILES.DAT");
  ASSERT_EQ(data.size(), dataBefore.size());
  EXPECT_TRUE(std::equal(dataBefore.begin(), dataBefore.begin() + 21, data.begin()));
  EXPECT_EQ(testkit::ReadHostFile(run.StoreDir() + "/ALLFILES.IX"), indexBefore);
  EXPECT_FALSE(fs::exists(run.StoreDir() + "/ALLFILES.DIA"));
  size_t firstUnswept = LongList->size();
  size_t sweptAfterAGap = 0;
  for (size_t i = 0; i < LongList->size(); ++i) {
    const testkit::FileEntry& entry = (*LongList)[i];
    if ((entry.Flags & 0x40) == 0) continue;
    const auto at = data.begin() + static_cast<long>(entry.RecNo) * testkit::FileListRecordLength;
    const std::vector<uint8_t> swept = SweptRecord(entry);
    const bool isSwept = std::equal(swept.begin(), swept.end(), at);
    const bool isOld = std::equal(entry.Record.begin(), entry.Record.end(), at);
    ASSERT_TRUE(isSwept || isOld) << "record " << entry.RecNo << " is half written";
    if (!isSwept && firstUnswept == LongList->size()) firstUnswept = i;
    if (isSwept && firstUnswept < i) ++sweptAfterAGap;
  }
  EXPECT_EQ(sweptAfterAGap, 0u);
  EXPECT_LT(firstUnswept, LongList->size()) << "the sweep ran to the end despite SIGTERM";
}

TEST_F(ProgramInTerminal, PipedOutputIsPlainTextWithoutEscapes) {
  ProgramRun run;
  WriteSmallStore(run, 300);
  ASSERT_TRUE(run.Launch("", "| cat > ../piped.txt"));
  ASSERT_EQ(run.WaitForExit(), 0);
  std::ifstream in(run.Root() + "/piped.txt", std::ios::binary);
  const std::string piped((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(piped.rfind(DisclaimerFirstLine + "\n", 0), 0u) << piped;
  EXPECT_EQ(piped.find('\x1b'), std::string::npos);
  EXPECT_EQ(piped.find('\xFE'), std::string::npos) << "a status line reached the plain output";
  const std::string toTerminal = run.Session().Recording();
  EXPECT_EQ(toTerminal.substr(0, toTerminal.find(EndMarker)).find(DisclaimerFirstLine),
            std::string::npos);
}

TEST_F(ProgramInTerminal, DumbTerminalGetsThePlainOutput) {
  ProgramRun run;
  WriteSmallStore(run, 300);
  ASSERT_TRUE(run.Launch("TERM=dumb"));
  ASSERT_EQ(run.WaitForExit(), 0);
  const std::string raw = run.Session().Recording();
  const std::string fromProgram = raw.substr(0, raw.find(EndMarker));
  EXPECT_EQ(fromProgram.rfind(DisclaimerFirstLine + "\r\n", 0), 0u) << fromProgram;
  EXPECT_EQ(fromProgram.find('\x1b'), std::string::npos);
}

// Without colours the status lines still stand out (reverse video), and no colour is sent.
TEST_F(ProgramInTerminal, NoColorShowsAttributesWithoutColours) {
  ProgramRun run;
  CopyLongStore(run);
  ASSERT_TRUE(run.Launch("NO_COLOR=1"));
  ASSERT_TRUE(run.WaitForScreen([](const std::vector<std::string>& rows) {
    return rows.size() >= 23 && rows[22].find("Processing:") != std::string::npos;
  }));
  const std::vector<std::string> escaped = run.Session().Capture(true);
  ASSERT_EQ(kill(run.ProgramPid(), SIGTERM), 0);
  ASSERT_EQ(run.WaitForExit(), 0);
  const std::set<int> sgr = SgrBefore(escaped[22], Fill);
  EXPECT_EQ(sgr.count(7), 1u) << escaped[22].substr(0, 40);
  static const std::regex colour("\x1b\\[[0-9;]*(?:3[0-7]|4[0-7]|9[0-7]|38;5;[0-9]+)m");
  const std::string raw = run.Session().Recording();
  EXPECT_FALSE(std::regex_search(raw, colour)) << "a colour reached the terminal";
}

// A terminal smaller than the screen shows its top left part and the sweep still runs.
TEST_F(ProgramInTerminal, SmallTerminalStillRunsTheSweep) {
  ProgramRun run;
  WriteSmallStore(run, 3000);
  ASSERT_TRUE(run.Launch("", "", 40, 10));
  ASSERT_EQ(run.WaitForExit(), 0);
  std::string shown;
  for (const std::string& row : run.Session().Capture()) shown += row;
  EXPECT_NE(shown.find(DisclaimerFirstLine), std::string::npos) << shown;
}

}  // namespace
