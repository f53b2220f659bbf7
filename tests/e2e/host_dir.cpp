/*
 * Gives the tests a temporary store directory, pictures of its files to compare, and ways to run
 * the built programs in child processes. A picture taken before a run goes to ChangesSince after
 * it, which reports differences as text, empty for none. Starting a program and collecting its
 * output are separate steps, so a test can act while the child is still running; the Run functions
 * do both in one call. HoldFileIn and ReleaseFile pair up in the same way around a helper process
 * that keeps a file held.
 */
#include "host_dir.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "testkit/programs_under_test.h"

namespace e2e {

namespace fs = std::filesystem;

HostDir::HostDir() {
  std::string pattern = (fs::temp_directory_path() / "offsweep-e2e-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so the pattern must be a writable string
  // and holds the real path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  store_ = root_ + "/STORE";
  fs::create_directory(store_);
}

HostDir::~HostDir() {
  // The error_code overload reports a failed removal instead of throwing, which a destructor must
  // not do.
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

std::map<std::string, FileTimes> HostDir::Times() const {
  // Widened to 64 bits before the multiplication: 2 s and 5 ns become 2000000005.
  auto ns = [](const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; };
  std::map<std::string, FileTimes> times;
  for (const auto& entry : fs::recursive_directory_iterator(root_)) {
    if (!entry.is_regular_file()) continue;
    struct stat info {};
    if (stat(entry.path().c_str(), &info) != 0) continue;
    times[fs::relative(entry.path(), root_).string()] =
        FileTimes{ns(info.st_atim), ns(info.st_mtim), ns(info.st_ctim)};
  }
  return times;
}

HostPicture HostDir::Picture() const {
  HostPicture picture;
  // The bytes are read before the times are taken, because reading a file can itself move its
  // access time; the picture then already includes that effect.
  picture.Bytes = Snapshot();
  picture.Times = Times();
  return picture;
}

std::string HostDir::ChangesSince(const HostPicture& before, bool accessTimes) const {
  // Access times count only if the caller asks for them and testkit names no reason why they would
  // not be kept here.
  accessTimes = accessTimes && testkit::AccessTimesUnkeptReason().empty();
  // Here the times come first, the reverse of Picture, so that the reads made by Snapshot cannot
  // show up as accesses by the program under test.
  const std::map<std::string, FileTimes> times = Times();
  const std::map<std::string, std::vector<unsigned char>> bytes = Snapshot();
  std::string changes;
  for (const auto& [name, then] : before.Times) {
    const auto now = times.find(name);
    const auto content = bytes.find(name);
    if (now == times.end() || content == bytes.end()) {
      changes += name + ": gone; ";
      continue;
    }
    std::string what;
    if (content->second != before.Bytes.at(name)) what += " bytes,";
    if (accessTimes && now->second.Access != then.Access) what += " accessed,";
    if (now->second.Modify != then.Modify) what += " modified,";
    if (now->second.Change != then.Change) what += " changed,";
    // A file with new content and a new modification time, and no other difference, gives
    // "ALLFILES.DAT: bytes, modified, ".
    if (!what.empty()) changes += name + ":" + what + " ";
  }
  // The loop above walks only the files of the earlier picture, so files created since then need
  // this second pass.
  for (const auto& entry : times) {
    if (before.Times.count(entry.first) == 0) changes += entry.first + ": new; ";
  }
  return changes;
}

namespace {

using Environment = std::vector<std::pair<std::string, std::string>>;

// The built program lies in the build directory, which another user may be unable to reach
// (a clone in a mode-0700 directory, or in root's home). A run as another user starts a copy
// in a directory of its own under the temporary directory, made on first use and removed at
// the end of the test program.
class ProgramCopy {
 public:
  // Keeps the function and does not call it yet: the copies below are globals, and the program's
  // path is asked for only when Path first runs, after static initialization.
  explicit ProgramCopy(const std::string& (*source)()) : source_(source) {}
  ~ProgramCopy() {
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  const std::string& Path() {
    if (path_.empty()) {
      std::string pattern = (fs::temp_directory_path() / "offsweep-e2e-program-XXXXXX").string();
      if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
      dir_ = pattern;
      // mkdtemp creates the directory with mode 0700, which would shut out the very user the copy
      // is made for.
      fs::permissions(dir_, fs::perms(0755));
      path_ = dir_ + "/" + fs::path(source_()).filename().string();
      fs::copy_file(source_(), path_);
      fs::permissions(path_, fs::perms(0755));
    }
    return path_;
  }

 private:
  const std::string& (*source_)();  // the program copied, as the tests start it
  std::string dir_;
  std::string path_;
};
ProgramCopy Copy(testkit::SweepProgram);
ProgramCopy StoreToolCopy(testkit::StoreProgram);

// The program that a run as `uid` starts: the built one for the user that runs the tests.
std::string ProgramFor(uid_t uid) { return uid > 0 ? Copy.Path() : testkit::SweepProgram(); }
// A uid of 0 means "do not change user", so such a run starts the built tool directly and makes no
// copy.
std::string StoreToolFor(uid_t uid) {
  return uid > 0 ? StoreToolCopy.Path() : testkit::StoreProgram();
}

// In the child: `program` in `dir` with `args`; never returns.
[[noreturn]] void ExecProgram(const std::string& dir, const std::vector<std::string>& args,
                              std::string program) {
  // The exit codes tell the failures apart: 126 if the directory cannot be entered, 127 if the
  // program cannot be started. _exit skips the exit handlers and buffered output inherited from
  // the test process.
  if (chdir(dir.c_str()) != 0) _exit(126);
  std::vector<char*> argv;
  argv.push_back(program.data());
  // execv wants writable char pointers, hence copies of the arguments. The vector is complete
  // before the first pointer is taken and lives until execv, so no pointer dangles.
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

}  // namespace

namespace {

bool RunnableBy(uid_t uid, const std::string& program) {
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    // The group changes first: once setuid has given up root, the process may no longer set its
    // group.
    if (uid > 0 && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(1);
    // Started for real: the copy may be a launcher whose program lies out of the user's reach.
    const int null = open("/dev/null", O_RDWR);
    // The working directory inherited from the tests may be out of the new user's reach, so the
    // trial starts from the root directory.
    if (null < 0 || chdir("/") != 0) _exit(1);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execl(program.c_str(), program.c_str(), "--version", static_cast<char*>(nullptr));
    _exit(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool ProgramRunnableBy(uid_t uid) { return RunnableBy(uid, ProgramFor(uid)); }
bool StoreToolRunnableBy(uid_t uid) { return RunnableBy(uid, StoreToolFor(uid)); }

namespace {

// Fills either ExitCode or Signal, depending on how the child ended; the other field keeps its
// default.
void WaitFor(pid_t child, ProgramRun& run) {
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) run.ExitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.Signal = WTERMSIG(status);
}

StartedProgram StartProgramWithEnvironmentIn(const std::string& dir,
                                             const std::vector<std::string>& args, uid_t uid,
                                             const Environment& environment,
                                             const std::string& program) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    // The child's copies of the read ends must go too: while it held one itself, it would never
    // notice that the test had stopped reading.
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, STDIN_FILENO);
    if (uid > 0 && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(125);
    // Set after the fork, so the variables reach this one program and the tests' own environment
    // stays as it was.
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    ExecProgram(dir, args, program);
  }
  // While the parent kept a write end open, its reads in FinishProgram would never see the end of
  // the output.
  close(out[1]);
  close(err[1]);
  return StartedProgram{child, out[0], err[0]};
}

// The environment that preloads `library` in front of the program's own libraries.
Environment PreloadEnvironment(const std::string& library) {
  std::string asanOptions = "verify_asan_link_order=0";  // the preloaded library comes first
  // Options already set are kept and come first: "detect_leaks=0" becomes
  // "detect_leaks=0:verify_asan_link_order=0".
  if (const char* old = getenv("ASAN_OPTIONS")) asanOptions = std::string(old) + ":" + asanOptions;
  return {{"LD_PRELOAD", library}, {"ASAN_OPTIONS", asanOptions}};
}

}  // namespace

StartedProgram StartProgramIn(const std::string& dir, const std::vector<std::string>& args,
                              uid_t uid) {
  return StartProgramWithEnvironmentIn(dir, args, uid, {}, ProgramFor(uid));
}

// Watches both pipes at once. Reading one to its end first could hang for good, with the child
// blocked on the other, full pipe.
ProgramRun FinishProgram(StartedProgram& started) {
  ProgramRun run;
  pollfd fds[2] = {{started.StdoutFd, POLLIN, 0}, {started.StderrFd, POLLIN, 0}};
  std::string* into[2] = {&run.Stdout, &run.Stderr};
  int open = 2;
  char buffer[4096];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        // poll skips a negative descriptor and reports no events for it, so the finished stream
        // drops out while the other is still read.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  WaitFor(started.Pid, run);
  // The descriptors are closed and the child is reaped, so the caller's handle is cleared of
  // values the system may reuse.
  started = StartedProgram{};
  return run;
}

ProgramRun RunProgramIn(const std::string& dir, const std::vector<std::string>& args, uid_t uid) {
  StartedProgram started = StartProgramIn(dir, args, uid);
  return FinishProgram(started);
}

ProgramRun RunStoreToolIn(const std::string& dir, const std::vector<std::string>& args, uid_t uid) {
  StartedProgram started = StartProgramWithEnvironmentIn(dir, args, uid, {}, StoreToolFor(uid));
  return FinishProgram(started);
}

// Compares the unread bytes with the pipe's capacity: at 65536, a count of 65535 is not enough.
// Nothing is read here, so the writer stays blocked and FinishProgram still gets the whole output.
// Gives up with false after two minutes.
bool WaitUntilPipeIsFull(int fd) {
  const int capacity = fcntl(fd, F_GETPIPE_SZ);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (std::chrono::steady_clock::now() < deadline) {
    int waiting = 0;
    if (ioctl(fd, FIONREAD, &waiting) == 0 && waiting >= capacity) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

FileHolder HoldFileIn(const std::string& dir, const std::string& name, const std::string& how) {
  FileHolder holder;
  int in[2], out[2];
  // The test's ends are closed in every other child, so that the holder's input ends when
  // the test closes it and not when the last program started meanwhile has ended.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const std::string& program = testkit::HoldProgram();
  holder.Pid = fork();
  if (holder.Pid < 0) throw std::runtime_error("fork failed");
  if (holder.Pid == 0) {
    // dup2 clears close-on-exec on the new descriptor, so standard input and output survive the
    // exec while the original pipe ends close.
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    ExecProgram(dir, {".", name, how}, program);
  }
  close(in[0]);
  close(out[1]);
  holder.InputFd = in[1];
  std::string said;
  char piece[64];
  // The answer may arrive in pieces, so reading goes on until a line end, or until the holder
  // closes its output without one.
  for (ssize_t got = 0;
       said.find('\n') == std::string::npos && (got = read(out[0], piece, sizeof piece)) > 0;) {
    said.append(piece, static_cast<size_t>(got));
  }
  close(out[0]);
  holder.Held = said == "held\n";
  // A holder that did not say "held" is reaped at once, so the caller finds its exit code in
  // ExitCode, as the held-store test does for 3.
  if (!holder.Held) holder.ExitCode = ReleaseFile(holder);
  return holder;
}

int ReleaseFile(FileHolder& holder) {
  if (holder.Pid < 0) return holder.ExitCode;
  // The end of its input tells the holder to let go, so this must come before the wait.
  close(holder.InputFd);
  int status = 0;
  waitpid(holder.Pid, &status, 0);
  // Marks the holder as reaped: a second call returns the stored code and neither closes nor waits
  // again. A holder ended by a signal gives -1.
  holder.Pid = -1;
  holder.Held = false;
  holder.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return holder.ExitCode;
}

ProgramRun RunProgramWithFailingFsyncIn(const std::string& dir, int failures) {
  Environment environment = PreloadEnvironment(OFFSWEEP_FAILING_FSYNC);
  environment.push_back({"OFFSWEEP_FSYNC_FAILURES", std::to_string(failures)});
  StartedProgram started =
      StartProgramWithEnvironmentIn(dir, {}, 0, environment, testkit::SweepProgram());
  return FinishProgram(started);
}

ProgramRun RunProgramWithShortPreadIn(const std::string& dir, long atCall,
                                      const std::string& countFile) {
  Environment environment = PreloadEnvironment(OFFSWEEP_SHORT_PREAD);
  environment.push_back({"OFFSWEEP_SHORT_PREAD_AT", std::to_string(atCall)});
  // With no count file given, the variable is not set by this run at all.
  if (!countFile.empty()) environment.push_back({"OFFSWEEP_PREAD_COUNT_FILE", countFile});
  StartedProgram started =
      StartProgramWithEnvironmentIn(dir, {}, 0, environment, testkit::SweepProgram());
  return FinishProgram(started);
}

ProgramRun RunProgramWithClosedOutputIn(const std::string& dir,
                                        const std::vector<std::string>& args,
                                        const std::string& program) {
  int err[2];
  if (pipe(err) != 0) throw std::runtime_error("pipe failed");
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    int pipeFds[2];
    // Made inside the child, so no other process ever has the read end and the pipe has no reader
    // from the start.
    if (pipe(pipeFds) != 0) _exit(125);
    close(pipeFds[0]);  // nobody will ever read what the program writes
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[1]);
    dup2(err[1], STDERR_FILENO);
    close(err[0]);
    close(err[1]);
    int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, STDIN_FILENO);
    // An ignored signal stays ignored across exec. The reset gives the program the default action
    // whatever the test runner had set, so a death by SIGPIPE would show in Signal.
    signal(SIGPIPE, SIG_DFL);
    ExecProgram(dir, args, program);
  }
  close(err[1]);
  ProgramRun run;
  char buffer[4096];
  // Standard error is the only stream collected, so a plain read loop will do; an interrupted read
  // is tried again, and Stdout stays empty.
  for (ssize_t got; (got = read(err[0], buffer, sizeof buffer)) != 0;) {
    if (got > 0) run.Stderr.append(buffer, static_cast<size_t>(got));
    if (got < 0 && errno != EINTR) break;
  }
  close(err[0]);
  WaitFor(child, run);
  return run;
}

}  // namespace e2e
