// A temporary directory laid out as the host has it (STORE/ with the store, FILEAREA.DAT in
// its parent) and a way to run the built program there as a subprocess.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "testkit/forked_runs.h"
#include "testkit/programs_under_test.h"

namespace e2e {

struct ProgramRun {
  int ExitCode = -1;  // -1 when the program did not exit normally
  int Signal = 0;     // the signal that ended it, if any
  std::string Stdout;
  std::string Stderr;
};

// A file's three time stamps, in nanoseconds.
struct FileTimes {
  int64_t Access = 0, Modify = 0, Change = 0;
  bool operator==(const FileTimes&) const = default;
};

// Every regular file's bytes and time stamps at one moment.
struct HostPicture {
  std::map<std::string, std::vector<unsigned char>> Bytes;
  std::map<std::string, FileTimes> Times;
};

class HostDir {
 public:
  HostDir();
  ~HostDir();
  HostDir(const HostDir&) = delete;
  HostDir& operator=(const HostDir&) = delete;

  const std::string& Root() const { return root_; }
  const std::string& Store() const { return store_; }
  std::string StorePath(const std::string& name) const { return store_ + "/" + name; }
  std::string RootPath(const std::string& name) const { return root_ + "/" + name; }

  // Every regular file under the root (relative path -> bytes).
  std::map<std::string, std::vector<unsigned char>> Snapshot() const;
  // The time stamps of every regular file under the root.
  std::map<std::string, FileTimes> Times() const;

  // The bytes, then the time stamps (reading a file may move its access time).
  HostPicture Picture() const;
  // What differs from `before`, e.g. "STORE/ALLFILES.DAT: bytes, modified; ", or "" when
  // nothing does. The time stamps are looked at before any file is read; access times only
  // when `accessTimes` (a run that reads a file for writing moves its access time) and the
  // program under test can keep them (testkit::AccessTimesUnkeptReason).
  std::string ChangesSince(const HostPicture& before, bool accessTimes = true) const;

 private:
  std::string root_;
  std::string store_;
};

// A program started and not waited for: its standard output and error are pipes that the
// test reads when it chooses (a full pipe holds the program at its next write).
struct StartedProgram {
  pid_t Pid = -1;
  int StdoutFd = -1;
  int StderrFd = -1;
};

// Whether user `uid` can start the program that a run as that user starts (a copy of the
// built one where another user may reach it).
bool ProgramRunnableBy(uid_t uid);
// The same for the store tool.
bool StoreToolRunnableBy(uid_t uid);

// Starts the program with `args` in `dir`, standard input from /dev/null. With `uid` above
// 0 (and the test running as root) the program runs as that user and its group.
StartedProgram StartProgramIn(const std::string& dir, const std::vector<std::string>& args = {},
                              uid_t uid = 0);
// Reads both pipes to their end and waits for the program.
ProgramRun FinishProgram(StartedProgram& started);

// Runs the program with `args` in `dir`, standard output and error captured (not a terminal).
ProgramRun RunProgramIn(const std::string& dir, const std::vector<std::string>& args = {},
                        uid_t uid = 0);

// Runs `program` (offsweep unless named) with `args` in `dir` with standard output a pipe
// whose reading end is already closed (every write fails; SIGPIPE in its default disposition
// when the program starts), standard error captured.
ProgramRun RunProgramWithClosedOutputIn(const std::string& dir,
                                        const std::vector<std::string>& args = {},
                                        const std::string& program = testkit::SweepProgram());

// Runs the store tool (offsweep-store) with `args` in `dir`, output captured; as user `uid`
// when above 0, as RunProgramIn.
ProgramRun RunStoreToolIn(const std::string& dir, const std::vector<std::string>& args,
                          uid_t uid = 0);

// Waits until a started program has filled the pipe `fd` (its standard output): it is then
// held in a write, in the middle of its output. False when that takes minutes.
bool WaitUntilPipeIsFull(int fd);

// A file of a store held by offsweep-hold, built for the same target as the program, the way
// another program holds it: the host file lock as a sweep (exclusive) or a dry run (shared)
// takes it, or an open that shares it with nobody (unshared).
struct FileHolder {
  pid_t Pid = -1;
  int InputFd = -1;   // the holder's standard input: it holds the file until this is closed
  bool Held = false;  // it said it holds the file
  int ExitCode = -1;  // once it has ended: 1 lock in use, 2 failed, 3 no unshared opens here
};
// Starts the holder of `name` in `dir` and waits until it holds the file or has ended.
FileHolder HoldFileIn(const std::string& dir, const std::string& name, const std::string& how);
// Lets the file go and waits for the holder: its exit code.
int ReleaseFile(FileHolder& holder);

// Runs the program in `dir` (output captured) with its first `failures` host fsync calls
// failing with EIO.
ProgramRun RunProgramWithFailingFsyncIn(const std::string& dir, int failures);

// Runs the program in `dir` (output captured) with its `atCall`-th host pread (0: none)
// moving only half the bytes asked for; the number of preads it made is written to
// `countFile` when that is not empty.
ProgramRun RunProgramWithShortPreadIn(const std::string& dir, long atCall,
                                      const std::string& countFile = {});

}  // namespace e2e

// Every test here runs the program in a child process: where that cannot be, each is skipped
// with the reason. The suites share the one fixture under their own names.
class ProgramInChildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string reason = testkit::ForkUnavailableReason();
    if (!reason.empty()) GTEST_SKIP() << reason;
  }
};
using CommandLineTest = ProgramInChildTest;
using DryRunTest = ProgramInChildTest;
using ExitStatusTest = ProgramInChildTest;
using LockTest = ProgramInChildTest;
using MessagesTest = ProgramInChildTest;
using OpenReasonsTest = ProgramInChildTest;
using ShortReadTest = ProgramInChildTest;
using SummaryTest = ProgramInChildTest;
using SweepTest = ProgramInChildTest;
using UnattendedRunTest = ProgramInChildTest;
