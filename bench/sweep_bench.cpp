// The sweep's speed against the bare record I/O it has to do. For each store size it writes a
// generated store, then runs the built offsweep and the baseline (the same preads and pwrites
// of each record in key-2 order, nothing else) alternately, syncing the disk and letting it
// settle before every run, and prints the median times, their ratio and offsweep's peak RSS.
// The store tool's check and stats of the same store run in the same rotation; their times
// are printed as ratios to the sweep's (goal: at most 2).
//
//   offsweep-bench [--sizes 50000,200000] [--runs 9] [--dir DIR]
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testkit/filelist.h"

namespace {

namespace fs = std::filesystem;

struct Timing {
  double Seconds = 0;
  double UserSeconds = 0, SystemSeconds = 0;
  long PeakRssKb = 0;
  int ExitCode = -1;
};

Timing RunTimed(const std::string& dir, const std::vector<std::string>& args) {
  auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, STDOUT_FILENO);
    dup2(devNull, STDIN_FILENO);
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  Timing timing;
  timing.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  timing.PeakRssKb = usage.ru_maxrss;
  timing.UserSeconds = static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
  timing.SystemSeconds = static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
  timing.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return timing;
}

// Writes dirty pages out and gives the disk a moment, so that one program's writeback does
// not land in the other's time.
void SettleDisk() {
  sync();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The sweep's record I/O in key-2 order: every entry is read; it is written back unless its
// name equals the previous entry's (first 12 characters), which the sweep skips.
std::vector<int32_t> SweepOperations(std::vector<testkit::FileEntry> entries) {
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    std::string ka = testkit::AreaKeyText(a), kb = testkit::AreaKeyText(b);
    return ka != kb ? ka < kb : a.RecNo < b.RecNo;
  });
  std::vector<int32_t> ops;
  std::string prevName;
  for (size_t i = 0; i < entries.size(); ++i) {
    bool skipped = i > 0 && entries[i].Name == prevName;
    ops.push_back(skipped ? -entries[i].RecNo : entries[i].RecNo);
    prevName = entries[i].Name.substr(0, 12);
  }
  return ops;
}

void WriteOperations(const std::string& path, const std::vector<int32_t>& ops) {
  std::ofstream out(path, std::ios::binary);
  for (int32_t op : ops) {
    auto value = static_cast<uint32_t>(op);
    char word[4] = {static_cast<char>(value), static_cast<char>(value >> 8),
                    static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
    out.write(word, 4);
  }
}

struct SizeResult {
  int Entries = 0;
  double SweepMedian = 0, BaselineMedian = 0;
  double CheckMedian = 0, StatsMedian = 0;
  double SweepUser = 0, SweepSystem = 0, BaselineUser = 0, BaselineSystem = 0;
  long SweepPeakRssKb = 0;
};

SizeResult MeasureSize(const std::string& parent, int entryCount, int runs) {
  std::string pattern = (fs::path(parent) / "offsweep-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  std::string root = pattern, store = root + "/STORE";
  fs::create_directory(store);

  // The store is generated in a child process, so that this process stays small: a child
  // forked from it counts this process's resident pages in its own peak RSS.
  std::fflush(stdout);
  pid_t writer = fork();
  if (writer == 0) {
    testkit::FileListOptions options;
    options.Seed = 7;
    options.EntryCount = entryCount;
    options.AreaCount = 24;
    auto entries = testkit::GenerateFileList(options);
    testkit::WriteFileListStore(store, entries);
    WriteOperations(root + "/ops.bin", SweepOperations(entries));
    std::fflush(nullptr);
    _exit(0);
  }
  int writerStatus = 0;
  waitpid(writer, &writerStatus, 0);
  if (!WIFEXITED(writerStatus) || WEXITSTATUS(writerStatus) != 0) {
    std::fprintf(stderr, "writing the store failed\n");
    std::exit(1);
  }

  const std::vector<std::string> sweep = {OFFSWEEP_BINARY};
  const std::vector<std::string> baseline = {BASELINE_BINARY, store + "/ALLFILES.DAT", root + "/ops.bin"};
  const std::vector<std::string> check = {STORE_TOOL_BINARY, "check"};
  const std::vector<std::string> stats = {STORE_TOOL_BINARY, "stats"};

  // One warm-up run each: the first sweep marks the off-line entries, and both programs then
  // find the store in the page cache.
  RunTimed(store, sweep);
  RunTimed(store, baseline);

  RunTimed(store, check);
  RunTimed(store, stats);

  std::vector<double> sweepTimes, baselineTimes, sweepUser, sweepSystem, baselineUser, baselineSystem;
  std::vector<double> checkTimes, statsTimes;
  SizeResult result;
  result.Entries = entryCount;
  for (int run = 0; run < runs; ++run) {
    for (int turn = 0; turn < 4; ++turn) {
      const int program = (run + turn) % 4;
      bool sweepTurn = program == 0;
      SettleDisk();
      Timing timing = RunTimed(store, program == 0   ? sweep
                                      : program == 1 ? baseline
                                      : program == 2 ? check
                                                     : stats);
      if (timing.ExitCode != 0) {
        const char* names[] = {"offsweep", "baseline", "offsweep-store check", "offsweep-store stats"};
        std::fprintf(stderr, "%s exited with %d\n", names[program], timing.ExitCode);
        std::exit(1);
      }
      if (program >= 2) {
        (program == 2 ? checkTimes : statsTimes).push_back(timing.Seconds);
        continue;
      }
      (sweepTurn ? sweepTimes : baselineTimes).push_back(timing.Seconds);
      (sweepTurn ? sweepUser : baselineUser).push_back(timing.UserSeconds);
      (sweepTurn ? sweepSystem : baselineSystem).push_back(timing.SystemSeconds);
      if (sweepTurn) result.SweepPeakRssKb = std::max(result.SweepPeakRssKb, timing.PeakRssKb);
    }
  }
  result.CheckMedian = Median(checkTimes);
  result.StatsMedian = Median(statsTimes);
  result.SweepMedian = Median(sweepTimes);
  result.BaselineMedian = Median(baselineTimes);
  result.SweepUser = Median(sweepUser);
  result.SweepSystem = Median(sweepSystem);
  result.BaselineUser = Median(baselineUser);
  result.BaselineSystem = Median(baselineSystem);
  fs::remove_all(root);
  return result;
}

constexpr const char* UsageText =
    "Usage: offsweep-bench [--sizes N,N...] [--runs N] [--dir DIR]\n"
    "Writes a generated store of each size (default 50000,200000 entries) under DIR (default:\n"
    "the temporary directory), sweeps it with offsweep and with the bare record-I/O baseline\n"
    "alternately (--runs times each, default 9) and prints the median times and their ratio.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes = {50000, 200000};
  int runs = 9;
  std::string dir = fs::temp_directory_path().string();
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(UsageText, stdout);
      return 0;
    }
    if (arg != "--runs" && arg != "--dir" && arg != "--sizes") {
      std::fprintf(stderr, "offsweep-bench: unrecognized option '%s'\n%s", arg.c_str(), UsageText);
      return 2;
    }
    if (i + 1 == argc) {
      std::fprintf(stderr, "offsweep-bench: option '%s' needs a value\n%s", arg.c_str(), UsageText);
      return 2;
    }
    const char* value = argv[++i];
    if (arg == "--runs") {
      runs = std::max(1, std::atoi(value));
    } else if (arg == "--dir") {
      dir = fs::absolute(value).string();  // the runs change into directories below it
    } else {
      sizes.clear();
      std::stringstream list(value);
      for (std::string item; std::getline(list, item, ',');)
        sizes.push_back(std::atoi(item.c_str()));
    }
  }

  std::printf("%10s %12s %12s %8s %14s %20s %20s\n", "entries", "offsweep s", "baseline s", "ratio",
              "peak RSS KB", "offsweep user/sys", "baseline user/sys");
  std::fflush(stdout);
  for (int size : sizes) {
    SizeResult r = MeasureSize(dir, size, runs);
    std::printf("%10d %12.3f %12.3f %8.3f %14ld %9.3f/%-10.3f %9.3f/%-10.3f\n", r.Entries,
                r.SweepMedian, r.BaselineMedian, r.SweepMedian / r.BaselineMedian, r.SweepPeakRssKb,
                r.SweepUser, r.SweepSystem, r.BaselineUser, r.BaselineSystem);
    std::printf("%10s check %.3f s = %.3f x sweep, stats %.3f s = %.3f x sweep (goal <= 2)\n", "",
                r.CheckMedian, r.CheckMedian / r.SweepMedian, r.StatsMedian,
                r.StatsMedian / r.SweepMedian);
    std::fflush(stdout);
  }
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  std::printf("(medians of %d alternating runs each; goal: ratio <= 1.10, RSS flat across sizes;\n"
              " a child's peak RSS includes this process's %ld KB at the fork)\n", runs, self.ru_maxrss);
  return 0;
}
