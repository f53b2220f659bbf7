#include "host_dir.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>

namespace e2e {

namespace fs = std::filesystem;

HostDir::HostDir() {
  std::string pattern = (fs::temp_directory_path() / "offsweep-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  store_ = root_ + "/STORE";
  fs::create_directory(store_);
}

HostDir::~HostDir() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::map<std::string, std::vector<unsigned char>> HostDir::Snapshot() const {
  std::map<std::string, std::vector<unsigned char>> files;
  for (const auto& entry : fs::recursive_directory_iterator(root_)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[fs::relative(entry.path(), root_).string()] =
        std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

namespace {

using Environment = std::vector<std::pair<std::string, std::string>>;

// In the child: standard output onto `outputFd`, standard input from /dev/null, then the
// program in `dir`.
[[noreturn]] void ExecProgram(const std::string& dir, const std::vector<std::string>& args,
                              int outputFd) {
  dup2(outputFd, STDOUT_FILENO);
  close(outputFd);
  int devNull = open("/dev/null", O_RDONLY);
  if (devNull >= 0) dup2(devNull, STDIN_FILENO);
  if (chdir(dir.c_str()) != 0) _exit(126);
  std::vector<char*> argv;
  std::string program = OFFSWEEP_BINARY;
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

void WaitFor(pid_t child, ProgramRun& run) {
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) run.ExitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.Signal = WTERMSIG(status);
}

ProgramRun RunProgramWithEnvironmentIn(const std::string& dir, const std::vector<std::string>& args,
                                       const Environment& environment) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    close(pipeFds[0]);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    ExecProgram(dir, args, pipeFds[1]);
  }
  close(pipeFds[1]);
  ProgramRun run;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    run.Stdout.append(buffer, static_cast<size_t>(n));
  }
  close(pipeFds[0]);
  WaitFor(child, run);
  return run;
}

}  // namespace

ProgramRun RunProgramIn(const std::string& dir, const std::vector<std::string>& args) {
  return RunProgramWithEnvironmentIn(dir, args, {});
}

ProgramRun RunProgramWithFailingFsyncIn(const std::string& dir, int failures) {
  std::string asanOptions = "verify_asan_link_order=0";  // the preloaded library comes first
  if (const char* old = getenv("ASAN_OPTIONS")) asanOptions = std::string(old) + ":" + asanOptions;
  return RunProgramWithEnvironmentIn(dir, {},
                                     {{"LD_PRELOAD", OFFSWEEP_FAILING_FSYNC},
                                      {"OFFSWEEP_FSYNC_FAILURES", std::to_string(failures)},
                                      {"ASAN_OPTIONS", asanOptions}});
}

ProgramRun RunProgramWithClosedOutputIn(const std::string& dir) {
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) _exit(125);
    close(pipeFds[0]);  // nobody will ever read what the program writes
    signal(SIGPIPE, SIG_DFL);
    ExecProgram(dir, {}, pipeFds[1]);
  }
  ProgramRun run;
  WaitFor(child, run);
  return run;
}

}  // namespace e2e
