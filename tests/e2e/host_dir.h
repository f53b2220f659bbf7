// A temporary directory laid out as the host has it (STORE/ with the store, FILEAREA.DAT in
// its parent) and a way to run the built program there as a subprocess.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace e2e {

struct ProgramRun {
  int ExitCode = -1;    // -1 when the program did not exit normally
  int Signal = 0;       // the signal that ended it, if any
  std::string Stdout;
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

 private:
  std::string root_;
  std::string store_;
};

// Runs the program with `args` in `dir`, standard output captured (not a terminal), standard
// input from /dev/null.
ProgramRun RunProgramIn(const std::string& dir, const std::vector<std::string>& args = {});

// Runs the program in `dir` with standard output a pipe whose reading end is already closed
// (every write fails; SIGPIPE in its default disposition when the program starts).
ProgramRun RunProgramWithClosedOutputIn(const std::string& dir);

// Runs the program in `dir` (output captured) with its first `failures` host fsync calls
// failing with EIO.
ProgramRun RunProgramWithFailingFsyncIn(const std::string& dir, int failures);

}  // namespace e2e
