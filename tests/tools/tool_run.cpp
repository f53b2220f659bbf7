/*
 * Forks a child, points its standard streams at temporary files, executes a program in the given
 * directory and hands back its exit code and text. Files take the output instead of pipes, so the
 * parent can wait for the child's end first and read afterwards, however much was written. A
 * separate walk over a directory records bytes and times, so that callers can compare the state
 * before a run with the state after it.
 */
#include "tool_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "testkit/programs_under_test.h"
#include "testkit/test_environment.h"

using namespace offsweep;

namespace toolstest {

namespace fs = std::filesystem;

namespace {

// A temporary file for one output stream of the child; its text once the child has ended.
struct CapturedStream {
  std::string Path;
  int Fd = -1;
  CapturedStream() {
    Path = (fs::temp_directory_path() / "offsweep-tool-XXXXXX").string();
    Fd = mkstemp(Path.data());
    if (Fd < 0) throw std::runtime_error("mkstemp failed");
  }
  ~CapturedStream() {
    close(Fd);
    std::remove(Path.c_str());
  }
  std::string Text() const {
    std::vector<uint8_t> bytes = testkit::ReadHostFile(Path);
    return std::string(bytes.begin(), bytes.end());
  }
};

}  // namespace

ToolRun RunIn(const std::string& program, const std::string& dir,
              const std::vector<std::string>& args) {
  CapturedStream out, err;
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    dup2(out.Fd, STDOUT_FILENO);
    dup2(err.Fd, STDERR_FILENO);
    int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, STDIN_FILENO);
    if (chdir(dir.c_str()) != 0) _exit(126);
    // argv points into these strings, so the vector is complete before the first pointer is taken;
    // a later insert could move them.
    std::vector<std::string> copies = args;
    copies.insert(copies.begin(), program);
    std::vector<char*> argv;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails; 127, like 126 above, reaches the caller as an ordinary
    // ExitCode.
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ToolRun run;
  if (WIFEXITED(status)) run.ExitCode = WEXITSTATUS(status);
  run.Stdout = out.Text();
  run.Stderr = err.Text();
  return run;
}

ToolRun RunStoreTool(const std::string& dir, const std::vector<std::string>& args) {
  return RunIn(testkit::StoreProgram(), dir, args);
}

std::map<std::string, FileState> FileStates(const std::string& root) {
  std::map<std::string, FileState> states;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    struct stat info {};
    if (stat(entry.path().c_str(), &info) != 0) continue;
    FileState state;
    state.Bytes = testkit::ReadHostFile(entry.path().string());
    state.ModifiedNs = info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
    // The change time moves even when a file is rewritten with equal bytes and its modification
    // time set back. 2 s and 5 ns give 2000000005.
    state.ChangedNs = info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec;
    states[fs::relative(entry.path(), root).string()] = state;
  }
  return states;
}

}  // namespace toolstest
