// The built program in a real terminal (a private tmux server): the full-screen picture while
// it sweeps, what stays readable after it, Ctrl-C ignored, SIGTERM ending the sweep cleanly,
// resizing, and plain output when standard output is not a usable terminal. Whatever a test
// does during the walk it does while the program rests at the walk gate (walk_gate.cpp), so
// no test depends on how long the walk lasts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "captured_attributes.h"
#include "testkit/filelist.h"
#include "testkit/forked_runs.h"
#include "testkit/programs_under_test.h"
#include "testkit/sweep_outcome.h"
#include "tmux_session.h"

namespace {

namespace fs = std::filesystem;
using terminaltest::SgrState;
using terminaltest::ShellQuoted;
using terminaltest::TmuxSession;

const std::string DisclaimerFirstLine(testkit::DisclaimerLines[0]);
const std::string DisclaimerFourthLine(testkit::DisclaimerLines[3]);
const std::string Fill = "\xE2\x96\xA0";  // the small square, as the terminal shows it
const std::string EndMarker = "[[pane-end]]";

// A walk over a dozen areas, long enough that the repaints' pace shows; the tests that need
// it each work on a copy.
constexpr int LongEntryCount = 20000;
constexpr int AreaCount = 12;
// A held walk stops at every this many reads.
constexpr int GateEveryReads = 500;

using Rows = std::vector<std::string>;

std::string MakeTempDir() {
  std::string pattern = (fs::temp_directory_path() / "offsweep-term-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<uint8_t> bytes(in ? static_cast<size_t>(in.tellg()) : 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

std::string Repeat(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

// `text` centred in 80 columns of fill, as the status lines lay it out.
std::string Centred(const std::string& text) {
  const int left = (80 - static_cast<int>(text.size())) / 2;
  return Repeat(Fill, left) + text + Repeat(Fill, 80 - static_cast<int>(text.size()) - left);
}

bool RecordIs(const std::vector<uint8_t>& data, int32_t recNo, const std::vector<uint8_t>& record) {
  const size_t at = static_cast<size_t>(recNo) * testkit::FileListRecordLength;
  return at + record.size() <= data.size() &&
         std::equal(record.begin(), record.end(), data.begin() + static_cast<long>(at));
}

bool ShowsFile(const Rows& rows) {
  return rows.size() >= 23 && rows[22].find("Processing:") != std::string::npos;
}

// One program run in its own directory tree: STORE/ with the store, FILEAREA.DAT beside it.
class ProgramRun {
 public:
  ProgramRun() : root_(MakeTempDir()), session_(root_) { fs::create_directory(StoreDir()); }
  ~ProgramRun() {
    // A program that a failed test left running (stopped at the gate, or waiting on a
    // terminal that is gone) must not outlive the test and its files.
    if (!Ended()) Signal(SIGKILL);
    session_.KillServer();  // while its socket still exists
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  std::string StoreDir() const { return root_ + "/STORE"; }
  std::string Root() const { return root_; }
  TmuxSession& Session() { return session_; }

  // Starts the program in the pane. `environment` is added to a clean UTF-8 locale without
  // NO_COLOR; `outputTail` follows the program's command (a redirection, for instance).
  bool Launch(std::string environment = "", const std::string& outputTail = "", int columns = 80,
              int rows = 25) {
    std::string sanitizerOptions;
    if (held_) {
      environment += " OFFSWEEP_WALK_GATE=" + ShellQuoted(GatePath()) +
                     " OFFSWEEP_WALK_GATE_EVERY=" + std::to_string(GateEveryReads) +
                     " LD_PRELOAD=" + ShellQuoted(OFFSWEEP_WALK_GATE_LIBRARY);
      // the gate comes before the sanitizer run time of a sanitizer build
      sanitizerOptions = "verify_asan_link_order=0";
    }
    if (!leakCheckAtExit_) {
      sanitizerOptions += sanitizerOptions.empty() ? "detect_leaks=0" : ":detect_leaks=0";
    }
    if (!sanitizerOptions.empty()) environment += " ASAN_OPTIONS=" + sanitizerOptions;
    // A wrapper shell runs the program and notes its exit status; it outlives Ctrl-C and a
    // hang-up (its traps do not pass to the program, which gets default handling).
    const std::string program =
        "sh -c 'trap : INT HUP; echo $$ > ../wrapper.pid; \"$@\"; echo $? > ../status.part; "
        "mv ../status.part ../program.status' sh env -u NO_COLOR LANG=C.UTF-8 LC_ALL=C.UTF-8 " +
        environment + " " + ShellQuoted(testkit::SweepProgram());
    const std::string script =
        "trap : INT\n"
        "cd " +
        ShellQuoted(StoreDir()) + "\n" + "{ " + program + "; } " + outputTail + "\n" +
        "printf '\\n" + EndMarker +
        "'\n"
        "exec sleep 600\n";
    if (!session_.Start(script, columns, rows)) return false;
    session_.Release();
    return true;
  }

  bool Ended() const { return fs::exists(root_ + "/program.status"); }

  // Waits for the program to end; its exit status, or nothing if it did not end in time.
  // Unless the terminal is gone, also waits until all its output has been recorded.
  std::optional<int> WaitForExit(bool terminalGone = false) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream status(root_ + "/program.status");
      int code = -1;
      if (status >> code &&
          (terminalGone || session_.Recording().find(EndMarker) != std::string::npos)) {
        return code;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

  // Makes the walk of the next Launch stop at the gate until OpenGate.
  void HoldWalk() {
    std::ofstream(GatePath()).put('\n');
    held_ = true;
  }

  // Waits until the program rests at the gate and the terminal has taken all it wrote;
  // false if the program ended first.
  bool WaitAtGate() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < deadline && !Ended()) {
      unsigned long long written = 0;
      if (ProgramState() == 'T' && std::ifstream(GatePath() + ".written") >> written &&
          session_.Recording().size() >= written) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // Lets the held walk go from stop to stop until `ready` holds for the pane's rows at one;
  // the program stays stopped there. False if the program ended first.
  bool HoldWhen(const std::function<bool(const Rows&)>& ready) {
    while (WaitAtGate()) {
      if (ready(session_.Capture())) return true;
      if (!Signal(SIGCONT)) return false;
    }
    return false;
  }

  // A sanitizer build's leak check at exit stops every thread with ptrace; a stop or continue
  // signal that reaches the program meanwhile (as the system sends them to a process group
  // that a hang-up orphans, whenever that happens) can leave the check waiting for ever. A
  // test whose signals may come that late runs the program without it (call before Launch);
  // the other runs of the program keep it.
  void SkipLeakCheckAtExit() { leakCheckAtExit_ = false; }

  // Takes the gate away: once continued, the walk runs on to its end.
  void OpenGate() { fs::remove(GatePath()); }
  bool ReleaseWalk() {
    OpenGate();
    return Signal(SIGCONT);
  }

  // Sends `signal` to the program and to nothing else: false when the program has not
  // started or has ended.
  bool Signal(int signal) const {
    const pid_t pid = ProgramPid();
    if (pid <= 0) return false;
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (error || !fs::equivalent(executable, testkit::SweepProgram(), error)) return false;
    return kill(pid, signal) == 0;
  }

  // The program's process: the child of the wrapper shell; 0 if it has not started.
  pid_t ProgramPid() const {
    std::ifstream wrapperFile(root_ + "/wrapper.pid");
    std::string wrapper;
    if (!(wrapperFile >> wrapper)) return 0;
    std::ifstream children("/proc/" + wrapper + "/task/" + wrapper + "/children");
    pid_t pid = 0;
    children >> pid;
    return pid;
  }

  // Bytes waiting in the program's terminal input; keys typed after a Ctrl-C reach the input
  // only once the terminal has acted on the Ctrl-C (raised SIGINT).
  // The program's scheduling state as /proc shows it ('T' when stopped); 0 when it is gone.
  char ProgramState() const {
    std::ifstream stat("/proc/" + std::to_string(ProgramPid()) + "/stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), {});
    const size_t nameEnd = line.rfind(')');
    return nameEnd != std::string::npos && nameEnd + 2 < line.size() ? line[nameEnd + 2] : '\0';
  }

  int PendingInput() const {
    const int fd = open(("/proc/" + std::to_string(ProgramPid()) + "/fd/0").c_str(),
                        O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    int count = -1;
    if (ioctl(fd, FIONREAD, &count) != 0) count = -1;
    close(fd);
    return count;
  }

 private:
  std::string GatePath() const { return root_ + "/walk.gate"; }

  std::string root_;
  TmuxSession session_;
  bool held_ = false;
  bool leakCheckAtExit_ = true;
};

// The long file list and its store, made on first use and shared by the tests of one test
// program; each test runs on its own copy of the files.
struct LongStore {
  std::vector<testkit::FileEntry> List;
  std::string Root;
};
LongStore* Long = nullptr;

const LongStore& TheLongStore() {
  if (Long == nullptr) {
    testkit::FileListOptions options;
    options.Seed = 7;
    options.EntryCount = LongEntryCount;
    options.AreaCount = AreaCount;
    options.RepeatNamePercent = 0;
    Long = new LongStore{testkit::GenerateFileList(options), MakeTempDir()};
    fs::create_directory(Long->Root + "/STORE");
    testkit::WriteFileListStore(Long->Root + "/STORE", Long->List);
  }
  return *Long;
}

void CopyLongStore(ProgramRun& run) {
  const LongStore& store = TheLongStore();
  fs::copy_file(store.Root + "/FILEAREA.DAT", run.Root() + "/FILEAREA.DAT");
  for (const char* name : {"ALLFILES.DAT", "ALLFILES.IX"}) {
    fs::copy_file(store.Root + "/STORE/" + name, run.StoreDir() + "/" + name);
  }
}

void WriteSmallStore(ProgramRun& run) {
  testkit::FileListOptions options;
  options.EntryCount = 300;
  options.AreaCount = 3;
  testkit::WriteFileListStore(run.StoreDir(), testkit::GenerateFileList(options));
}

// How many entries of the long list are not as the sweep writes them.
size_t UnsweptEntries(const std::vector<uint8_t>& data) {
  size_t unswept = 0;
  for (const testkit::FileEntry& entry : TheLongStore().List) {
    if (!RecordIs(data, entry.RecNo, testkit::SweptRecord(entry.Record))) ++unswept;
  }
  return unswept;
}

class ProgramInTerminal : public testing::Test {
 protected:
  static void TearDownTestSuite() {
    if (Long != nullptr) fs::remove_all(Long->Root);
    delete Long;
    Long = nullptr;
  }

  void SetUp() override {
    if (!terminaltest::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    if (const std::string why = testkit::ForkUnavailableReason(); !why.empty()) GTEST_SKIP() << why;
  }
};

struct StoreImage {
  std::vector<uint8_t> Data;
  std::vector<uint8_t> Index;
};

StoreImage TakeStoreImage(const ProgramRun& run) {
  return {ReadWholeFile(run.StoreDir() + "/ALLFILES.DAT"),
          ReadWholeFile(run.StoreDir() + "/ALLFILES.IX")};
}

// A sweep stopped early left the store consistent: every record as it was or fully swept,
// the swept ones a prefix of the walk, and the header, the index and the size of the data
// file as they were, with no save file left.
void ExpectStoppedCleanly(const ProgramRun& run, const StoreImage& before) {
  const std::vector<testkit::FileEntry>& list = TheLongStore().List;
  const StoreImage after = TakeStoreImage(run);
  ASSERT_EQ(after.Data.size(), before.Data.size());
  EXPECT_TRUE(std::equal(before.Data.begin(), before.Data.begin() + 21, after.Data.begin()))
      << "the data file's header changed";
  EXPECT_TRUE(after.Index == before.Index) << "the index changed";
  EXPECT_FALSE(fs::exists(run.StoreDir() + "/ALLFILES.DIA"));
  size_t firstUnswept = list.size();
  size_t sweptAfterAGap = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const testkit::FileEntry& entry = list[i];
    const bool isSwept = RecordIs(after.Data, entry.RecNo, testkit::SweptRecord(entry.Record));
    const bool isOld = RecordIs(after.Data, entry.RecNo, entry.Record);
    ASSERT_TRUE(isSwept || isOld) << "record " << entry.RecNo << " is half written";
    if ((entry.Flags & 0x40) == 0) continue;  // swept and old look the same
    if (!isSwept && firstUnswept == list.size()) firstUnswept = i;
    if (isSwept && firstUnswept < i) ++sweptAfterAGap;
  }
  EXPECT_EQ(sweptAfterAGap, 0u);
  EXPECT_LT(firstUnswept, list.size()) << "the sweep ran to its end although asked to stop";
}

// After the run the shell shows the window as the program left it: row 1 blank, the message
// from row 2 on.
TEST_F(ProgramInTerminal, MessageOfAMissingStoreStaysReadableBelowABlankFirstRow) {
  ProgramRun run;
  ASSERT_TRUE(run.Launch());
  ASSERT_EQ(run.WaitForExit(), 0);
  const Rows rows = run.Session().Capture();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0], "");
  EXPECT_EQ(rows[1], "Your FILEAREA.DAT file must be in the parent dir");
}

TEST_F(ProgramInTerminal, StatusLinesInColourWhileSweepingAndCtrlCDoesNotStopIt) {
  ProgramRun run;
  CopyLongStore(run);
  const std::vector<std::string> areaNames = testkit::DefaultAreaNames(AreaCount);
  run.HoldWalk();
  ASSERT_TRUE(run.Launch());

  // Rows 24 and 25 appear once the walk has left area 1.
  ASSERT_TRUE(run.HoldWhen([](const Rows& rows) {
    return ShowsFile(rows) && rows.size() >= 25 &&
           rows[23].find("Currently on area") != std::string::npos;
  })) << "the status lines never appeared during the run";
  const Rows escaped = run.Session().Capture(true);
  const Rows rows = run.Session().Capture();

  // Ctrl-C, then a line of typing: once the typing is in the program's input the terminal has
  // raised SIGINT for the Ctrl-C, in the middle of the walk.
  run.Session().SendKeys("C-c x C-j");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (run.PendingInput() <= 0 && !run.Ended() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(run.Ended());
  ASSERT_GT(run.PendingInput(), 0);
  ASSERT_TRUE(run.ReleaseWalk());

  ASSERT_GE(rows.size(), 25u);
  EXPECT_EQ(rows[0], "");
  static const std::regex processing("^(?:\xE2\x96\xA0)+ Processing:  (\\S+) (?:\xE2\x96\xA0)+$");
  std::smatch file;
  ASSERT_TRUE(std::regex_match(rows[22], file, processing)) << rows[22];
  EXPECT_EQ(rows[22], Centred(" Processing:  " + file[1].str() + " "));
  EXPECT_EQ(rows[23], Centred(" Currently on area "));
  static const std::regex areaLine("^(?:\xE2\x96\xA0)+ \\[ *([0-9]+)\\]  .*$");
  std::smatch area;
  ASSERT_TRUE(std::regex_match(rows[24], area, areaLine)) << rows[24];
  const int areaNumber = std::atoi(area[1].str().c_str());
  ASSERT_GE(areaNumber, 2);
  ASSERT_LE(areaNumber, AreaCount);
  char number[8];
  std::snprintf(number, sizeof number, "%3d", areaNumber);
  std::string areaName = areaNames[static_cast<size_t>(areaNumber) - 1];
  areaName.resize(std::max<size_t>(areaName.size(), 32), ' ');
  EXPECT_EQ(rows[24], Centred(" [" + std::string(number) + "]  " + areaName));
  // The picture is one state of the screen: the file on row 23 belongs to the area on row 25,
  // or, as a new area's lines are written before its first file's name, it is the last file
  // of the area just left.
  const std::vector<testkit::FileEntry>& list = TheLongStore().List;
  const auto shown = std::find_if(list.begin(), list.end(), [&](const testkit::FileEntry& e) {
    return e.Name == file[1].str();
  });
  ASSERT_NE(shown, list.end()) << file[1].str();
  if (shown->Area != areaNumber) {
    const auto next = std::next(shown);
    ASSERT_NE(next, list.end()) << "row 25 shows area " << areaNumber << " after the last file";
    EXPECT_EQ(next->Area, areaNumber) << "row 23 shows " << shown->Name << " of area "
                                      << shown->Area << ", row 25 area " << areaNumber;
  }

  for (size_t row : {22u, 23u, 24u}) {
    const SgrState look = terminaltest::SgrStateAt(escaped, row, Fill);
    EXPECT_TRUE(look.Foreground == 93 || (look.Foreground == 33 && look.Bold))
        << "row " << row + 1 << " is not yellow: " << look.Foreground;
    EXPECT_EQ(look.Background, 44) << "row " << row + 1 << " is not on blue";
  }

  ASSERT_EQ(run.WaitForExit(), 0);
  const Rows after = run.Session().Capture();
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after[0], "");
  EXPECT_EQ(after[1], DisclaimerFirstLine);
  EXPECT_EQ(UnsweptEntries(ReadWholeFile(run.StoreDir() + "/ALLFILES.DAT")), 0u)
      << "the walk did not run to its end";
  // Repaints are paced: the terminal got far less than one picture per entry.
  EXPECT_LT(run.Session().Recording().size(), size_t{LongEntryCount} * 5);
}

// SIGTERM, or the terminal going away (SIGHUP, and writes to a hung-up terminal failing),
// ends the sweep after the entry at hand: the store is closed as after a full walk and the
// program ends normally, saying that it stopped early, with the disclaimer where a terminal is
// left to show it.
TEST_F(ProgramInTerminal, StopSignalsEndTheSweepCleanly) {
  enum class Stop { Terminate, HangUp };
  for (Stop stop : {Stop::Terminate, Stop::HangUp}) {
    SCOPED_TRACE(stop == Stop::Terminate ? "SIGTERM" : "hang-up");
    ProgramRun run;
    CopyLongStore(run);
    const StoreImage before = TakeStoreImage(run);
    if (stop == Stop::HangUp) run.SkipLeakCheckAtExit();
    run.HoldWalk();
    ASSERT_TRUE(run.Launch());
    ASSERT_TRUE(run.HoldWhen(ShowsFile)) << "the sweep never showed a file";
    if (stop == Stop::Terminate) {
      ASSERT_TRUE(run.Signal(SIGTERM));
      ASSERT_TRUE(run.ReleaseWalk());
      ASSERT_EQ(run.WaitForExit(), 0);
      const Rows after = run.Session().Capture();
      ASSERT_GE(after.size(), 3u);
      EXPECT_EQ(after[0], "");
      EXPECT_EQ(after[1], "Sweep stopped early: interrupted");
      EXPECT_EQ(after[2], DisclaimerFirstLine);
    } else {
      run.OpenGate();
      run.Session().KillSession();
      // The hang-up orphans the program's process group, and the system continues a stopped
      // member of an orphaned group itself; this covers a program that is still stopped.
      run.Signal(SIGCONT);
      ASSERT_EQ(run.WaitForExit(true), 0);
    }
    ExpectStoppedCleanly(run, before);
  }
}

// A terminal whose output is stopped (Ctrl-S) holds up the repaints, not the sweep: the walk
// reaches its last entry meanwhile, and the program ends once output flows again.
TEST_F(ProgramInTerminal, StoppedTerminalOutputDoesNotHoldUpTheSweep) {
  ProgramRun run;
  CopyLongStore(run);
  // The last entry of the walk that the sweep changes.
  const std::vector<testkit::FileEntry>& list = TheLongStore().List;
  const auto lastOffline =
      std::find_if(list.rbegin(), list.rend(),
                   [](const testkit::FileEntry& e) { return (e.Flags & 0x40) != 0; });
  ASSERT_NE(lastOffline, list.rend());
  const testkit::FileEntry& last = *lastOffline;
  const std::vector<uint8_t> lastSwept = testkit::SweptRecord(last.Record);
  ASSERT_NE(lastSwept, last.Record);
  run.HoldWalk();
  ASSERT_TRUE(run.Launch());
  ASSERT_TRUE(run.HoldWhen(ShowsFile)) << "the sweep never showed a file";
  run.Session().SendKeys("C-s");
  ASSERT_TRUE(run.ReleaseWalk());

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  bool lastWritten = false;
  while (!lastWritten && std::chrono::steady_clock::now() < deadline) {
    std::ifstream data(run.StoreDir() + "/ALLFILES.DAT", std::ios::binary);
    data.seekg(static_cast<std::streamoff>(last.RecNo) * testkit::FileListRecordLength);
    std::vector<uint8_t> record(lastSwept.size());
    data.read(reinterpret_cast<char*>(record.data()), static_cast<std::streamsize>(record.size()));
    lastWritten = data && record == lastSwept;
    if (!lastWritten) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(lastWritten) << "the sweep waited for the stopped terminal";
  run.Session().SendKeys("C-q");
  ASSERT_EQ(run.WaitForExit(), 0);
}

// Starting in a terminal smaller than the screen, then growing it: the program draws what
// fits, follows the new size, and finishes normally.
TEST_F(ProgramInTerminal, SmallAndResizedTerminalStillRunsTheSweep) {
  ProgramRun run;
  CopyLongStore(run);
  run.HoldWalk();
  ASSERT_TRUE(run.Launch("", "", 40, 10));
  // The walk shows nothing in rows 1 to 10; wait until the screen has been taken over.
  ASSERT_TRUE(run.HoldWhen([&run](const Rows&) {
    return run.Session().Recording().find("\x1b[?1049h") != std::string::npos;
  })) << "the program never took the screen over";
  run.Session().Resize(80, 25);
  ASSERT_TRUE(run.HoldWhen(ShowsFile)) << "the status line never showed after growing";
  ASSERT_TRUE(run.Signal(SIGTERM));
  ASSERT_TRUE(run.ReleaseWalk());
  ASSERT_EQ(run.WaitForExit(), 0);
  const Rows after = run.Session().Capture();
  EXPECT_NE(std::find(after.begin(), after.end(), DisclaimerFourthLine), after.end());
}

// Without colours the status lines still stand out (reverse video), and no colour is sent.
TEST_F(ProgramInTerminal, NoColorShowsAttributesWithoutColours) {
  ProgramRun run;
  CopyLongStore(run);
  run.HoldWalk();
  ASSERT_TRUE(run.Launch("NO_COLOR=1"));
  ASSERT_TRUE(run.HoldWhen(ShowsFile));
  const Rows escaped = run.Session().Capture(true);
  ASSERT_TRUE(run.Signal(SIGTERM));
  ASSERT_TRUE(run.ReleaseWalk());
  ASSERT_EQ(run.WaitForExit(), 0);
  EXPECT_TRUE(terminaltest::SgrStateAt(escaped, 22, Fill).Reverse);
  EXPECT_FALSE(terminaltest::SetsAnyColour(run.Session().Recording()))
      << "a colour reached the terminal";
}

TEST_F(ProgramInTerminal, PipedOutputIsPlainTextWithoutEscapes) {
  ProgramRun run;
  WriteSmallStore(run);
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
  WriteSmallStore(run);
  ASSERT_TRUE(run.Launch("TERM=dumb"));
  ASSERT_EQ(run.WaitForExit(), 0);
  const std::string raw = run.Session().Recording();
  const std::string fromProgram = raw.substr(0, raw.find(EndMarker));
  EXPECT_EQ(fromProgram.rfind(DisclaimerFirstLine + "\r\n", 0), 0u) << fromProgram;
  EXPECT_EQ(fromProgram.find('\x1b'), std::string::npos);
}

}  // namespace
