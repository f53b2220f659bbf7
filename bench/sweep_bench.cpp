// The sweep's speed against the bare record I/O it has to do, on generated stores with a
// quarter of the entries off line. Each case runs the built offsweep and its baseline
// alternately (the order turning from run to run), brings the files into the state the case
// names before every run, and prints the medians and their ratio with the goal:
//
//   first sweep, warm          offsweep marking the store  / pread + pwrite of every record
//   second sweep, warm         offsweep on a swept store   / pread + pwrite of every record
//   second sweep, warm         the same runs               / pread of every record
//   second sweep, cold         files evicted before a run  / pread of every record, evicted
//   large store, second, warm  offsweep at --large entries / offsweep at --entries, per entry
//
// Then the cold cases (--no-cold leaves them out): a second sweep of the cold main store against
// a cold cat of its data file followed by a warm sweep; the warm sweep against an offsweep built
// before the whole-file read-ahead (--before); the --small store's first and second sweeps,
// cold, on its disk limited to 300 reads/s and 150 MB/s by a control group (blkio under cgroup
// v1, io.max under v2) against the same cat and warm sweep under the limit; and its cold second
// sweep in a memory group of half the data file against the offsweep of --before. Each cold
// sweep is also run with the files read on a helper thread (offsweep-helper-thread). A case
// whose group cannot be made is skipped with a line that says why.
//
// The baselines read (and write back) every record in key-2 order, nothing else. "Warm" runs
// find the files in the page cache; "cold" runs follow an fsync and POSIX_FADV_DONTNEED of
// every file of the store. A run's time lasts until what it wrote is on disk: the run, then an
// fsync of the store's files (the time of the run alone is printed beside it), since writing
// back a rewritten store is most of what a rewrite costs. After the table come the host calls per
// entry of each sweep (the emulated DOS's counters, from offsweep-counted in the same state) and
// offsweep's peak RSS at each store size. Stores are written to a temporary directory and removed
// at the end.
//
// `--versus OFFSWEEP` (as often as wanted) times another build of offsweep against the built one
// in the warm first and second sweeps, in pairs of runs back to back, so that both runs of a
// pair meet the same load: each is printed with the medians of the pairs' ratios.
//
//   offsweep-bench [--runs 9] [--dir DIR] [--entries 200000] [--small 20000]
//                  [--large 900000 | --no-large] [--no-cold] [--before OFFSWEEP]
//                  [--versus OFFSWEEP]...
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "testkit/filelist.h"

namespace {

namespace fs = std::filesystem;

constexpr off_t RecordLength = testkit::FileListRecordLength;

struct Timing {
  double Seconds = 0;
  double CpuSeconds = 0;  // user and system time: less moved by other load than Seconds
  long PeakRssKb = 0;
  int ExitCode = -1;
};

// `group`, when named, is the directory of a control group that the program runs in.
Timing RunTimed(const std::string& dir, const std::vector<std::string>& args,
                const std::string& group = {}) {
  auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    if (!group.empty()) {
      std::ofstream procs(group + "/cgroup.procs");
      procs << getpid() << std::flush;
      if (!procs) _exit(125);
    }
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
  timing.CpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  timing.PeakRssKb = usage.ru_maxrss;
  timing.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (timing.ExitCode != 0) {
    std::fprintf(stderr, "%s exited with %d\n", args[0].c_str(), timing.ExitCode);
    std::exit(1);
  }
  return timing;
}

// Writes dirty pages out and gives the disk a moment, so that one program's writeback does
// not land in the other's time.
void SettleDisk() {
  sync();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// Takes the files out of the page cache: written out first, then dropped.
void Evict(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) continue;
    fsync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
  }
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void WriteWords(const std::string& path, const std::vector<int32_t>& words) {
  std::ofstream out(path, std::ios::binary);
  for (int32_t word : words) {
    auto value = static_cast<uint32_t>(word);
    char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8),
                     static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
    out.write(bytes, 4);
  }
}

std::vector<int32_t> ReadWords(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<int32_t> words;
  unsigned char bytes[4];
  while (in.read(reinterpret_cast<char*>(bytes), 4)) {
    words.push_back(static_cast<int32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                                         (static_cast<uint32_t>(bytes[3]) << 24)));
  }
  return words;
}

// A generated store in a directory of its own: STORE/ALLFILES.DAT and .IX, FILEAREA.DAT, the
// baselines' operation lists (record numbers in key-2 order; positive: read and write back,
// negative: read only), the off-line entries' record numbers and, for the first-sweep case,
// an untouched copy of the data file to put them back from.
struct BenchStore {
  int Entries = 0;
  std::string Root, Dir;
  std::string ReadWriteOps() const { return Root + "/readwrite.ops"; }
  std::string ReadOps() const { return Root + "/read.ops"; }
  std::string Offline() const { return Root + "/offline.bin"; }
  std::string Original() const { return Root + "/ALLFILES.ORIG"; }
  std::string Nightly() const { return Root + "/nightly.bin"; }
  std::string NightlyOps() const { return Root + "/nightly.ops"; }
  std::string OfflineOps() const { return Root + "/offline.ops"; }
  std::string DataFile() const { return Dir + "/ALLFILES.DAT"; }
  std::vector<std::string> Files() const {
    return {DataFile(), Dir + "/ALLFILES.IX", Root + "/FILEAREA.DAT"};
  }
};

BenchStore MakeStore(const std::string& parent, int entryCount, bool keepOriginal) {
  std::string pattern = (fs::path(parent) / "offsweep-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  BenchStore store;
  store.Entries = entryCount;
  store.Root = pattern;
  store.Dir = pattern + "/STORE";
  fs::create_directory(store.Dir);

  // Generated in a child process, so that this process stays small: a child forked from it
  // counts this process's resident pages in its own peak RSS.
  std::fflush(stdout);
  pid_t writer = fork();
  if (writer == 0) {
    testkit::FileListOptions options;
    options.Seed = 7;
    options.EntryCount = entryCount;
    options.AreaCount = 24;
    options.OfflinePercent = 25;
    auto entries = testkit::GenerateFileList(options);
    testkit::WriteFileListStore(store.Dir, entries);
    std::vector<int32_t> offline;
    for (const auto& entry : entries) {
      if ((entry.Flags & 0x40) != 0) offline.push_back(entry.RecNo);
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
      std::string ka = testkit::AreaKeyText(a), kb = testkit::AreaKeyText(b);
      return ka != kb ? ka < kb : a.RecNo < b.RecNo;
    });
    std::vector<int32_t> readWrite, readOnly;
    for (const auto& entry : entries) {
      readWrite.push_back(entry.RecNo);
      readOnly.push_back(-entry.RecNo);
    }
    WriteWords(store.ReadWriteOps(), readWrite);
    WriteWords(store.ReadOps(), readOnly);
    // The first sweep's floor for a program that writes back only what it changes: every
    // record read in key order, the off-line ones written back.
    std::vector<int32_t> offlineOnly = readOnly;
    for (size_t i = 0; i < entries.size(); ++i) {
      if ((entries[i].Flags & 0x40) != 0) offlineOnly[i] = entries[i].RecNo;
    }
    WriteWords(store.OfflineOps(), offlineOnly);
    WriteWords(store.Offline(), offline);
    std::fflush(nullptr);
    _exit(0);
  }
  int status = 0;
  waitpid(writer, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "writing the store failed\n");
    std::exit(1);
  }
  if (keepOriginal) fs::copy_file(store.DataFile(), store.Original());
  return store;
}

// Puts the entries listed in `list` back as they were before any sweep.
void RestoreRecords(const BenchStore& store, const std::string& list) {
  int from = open(store.Original().c_str(), O_RDONLY);
  int to = open(store.DataFile().c_str(), O_WRONLY);
  unsigned char record[RecordLength];
  for (int32_t recNo : ReadWords(list)) {
    off_t position = static_cast<off_t>(recNo) * RecordLength;
    if (pread(from, record, RecordLength, position) != RecordLength ||
        pwrite(to, record, RecordLength, position) != RecordLength) {
      std::fprintf(stderr, "restoring record %d failed\n", recNo);
      std::exit(1);
    }
  }
  close(from);
  close(to);
}

// Puts the off-line entries back as they were before any sweep, so that the next sweep is a
// first one again.
void RestoreOffline(const BenchStore& store) { RestoreRecords(store, store.Offline()); }

// The nightly run's store: swept before, then 1% of its entries newly off line (every 25th of
// the quarter that is off line, put back as before any sweep). Writes the list of them and the
// baseline's operations: every record read in key order, those entries written back.
void MakeNightlyLists(const BenchStore& store) {
  const std::vector<int32_t> offline = ReadWords(store.Offline());
  std::vector<int32_t> newly;
  for (size_t i = 0; i < offline.size(); i += 25) newly.push_back(offline[i]);
  WriteWords(store.Nightly(), newly);
  std::sort(newly.begin(), newly.end());
  std::vector<int32_t> ops = ReadWords(store.ReadOps());
  for (int32_t& op : ops) {
    if (std::binary_search(newly.begin(), newly.end(), -op)) op = -op;
  }
  WriteWords(store.NightlyOps(), ops);
}

// Writes the files' dirty pages to disk; returns the seconds it took.
double SyncFiles(const std::vector<std::string>& paths) {
  auto start = std::chrono::steady_clock::now();
  for (const std::string& path : paths) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) continue;
    fsync(fd);
    close(fd);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A program run in `Dir`; `Files` are the store files it may write, whose writes count as
// part of its time until they are on disk.
struct Program {
  std::string Dir;
  std::vector<std::string> Args;
  std::vector<std::string> Files;
};

struct Runs {
  std::vector<std::vector<double>> Seconds;  // per program: the run and the fsync after it
  std::vector<std::vector<double>> RunOnly;  // per program: the run alone
  long PeakRssKb = 0;                        // of the first program
};

// `runs` rounds of every program, the order turning each round; `prepare` runs before each.
Runs Alternate(const std::vector<Program>& programs, int runs,
               const std::function<void()>& prepare) {
  Runs result;
  result.Seconds.resize(programs.size());
  result.RunOnly.resize(programs.size());
  for (int run = 0; run < runs; ++run) {
    for (size_t turn = 0; turn < programs.size(); ++turn) {
      size_t which = (static_cast<size_t>(run) + turn) % programs.size();
      prepare();
      Timing timing = RunTimed(programs[which].Dir, programs[which].Args);
      const double synced = SyncFiles(programs[which].Files);
      result.Seconds[which].push_back(timing.Seconds + synced);
      result.RunOnly[which].push_back(timing.Seconds);
      if (which == 0) result.PeakRssKb = std::max(result.PeakRssKb, timing.PeakRssKb);
    }
  }
  return result;
}

using Counts = std::map<std::string, double>;

// One run of offsweep-counted on the store, after `prepare`.
Counts CountHostCalls(const BenchStore& store, const std::function<void()>& prepare,
                      const std::string& group = {}) {
  const std::string path = store.Root + "/counts.txt";
  prepare();
  RunTimed(store.Dir, {COUNTED_BINARY, path}, group);
  Counts counts;
  std::ifstream in(path);
  std::string name;
  double value = 0;
  while (in >> name >> value) counts[name] = value / store.Entries;
  // The commits of the whole run (the sweep's barriers), not per entry.
  counts["commits"] = counts["syncs"] * store.Entries;
  return counts;
}

// One line of the table. The goal is judged on the time until the writes are on disk where the
// baseline writes (its own rewrite of the store is otherwise left out of its time), and on the
// run alone where it only reads (the sweep's one header write at the close then does not
// count an fsync that the reading baseline never needs).
struct CaseRow {
  std::string Name, Baseline;
  double Sweep = 0, Base = 0;        // the run and the fsync after it
  double RunSweep = 0, RunBase = 0;  // the run alone
  double Goal = 0;
  bool Durable = false;
};

CaseRow Row(const std::string& name, const std::string& baseline, const Runs& runs, size_t sweep,
            size_t base, double goal, bool durable) {
  return {name,
          baseline,
          Median(runs.Seconds[sweep]),
          Median(runs.Seconds[base]),
          Median(runs.RunOnly[sweep]),
          Median(runs.RunOnly[base]),
          goal,
          durable};
}

void PrintHeading() {
  std::printf("%-36s %-40s %9s %9s %9s %9s   %s\n", "case", "baseline", "offsweep", "baseline",
              "ratio", "ratio", "goal");
  std::printf("%-36s %-40s %9s %9s %9s %9s\n", "", "", "s+fsync", "s+fsync", "+fsync", "alone");
}

std::string Load();

// Each row carries the load average when it was printed: on a machine busy with other work a
// figure under a high load is the less to be trusted.
void PrintRow(const CaseRow& row) {
  const double durable = row.Sweep / row.Base, alone = row.RunSweep / row.RunBase;
  const double judged = row.Durable ? durable : alone;
  std::printf("%-36s %-40s %9.3f %9.3f %9.3f %9.3f   <= %.2f %s (%s) load %s\n", row.Name.c_str(),
              row.Baseline.c_str(), row.Sweep, row.Base, durable, alone, row.Goal,
              judged <= row.Goal ? "met" : "MISSED", row.Durable ? "+fsync" : "alone",
              Load().c_str());
  std::fflush(stdout);
}

void PrintCounts(const std::string& name, const Counts& c) {
  auto at = [&](const char* key) { return c.count(key) ? c.at(key) : 0.0; };
  std::printf("%-36s %8.3f %8.3f %8.4f %8.5f %8.3f %8.4f %8.4f %8.0f\n", name.c_str(), at("dos"),
              at("reads"), at("writes"), at("syncs"), at("hints"), at("probes"), at("peeks"),
              at("commits"));
  std::fflush(stdout);
}

// The built offsweep (`sweep`) against another build, in `runs` pairs of runs back to back, the
// order turning from pair to pair; `prepare` runs before each run. Prints the medians of the
// pairs' ratios (this build / the other) of the run alone and of its processor time (user and
// system), which a machine busy with other work moves less than the run's length.
void PrintVersus(const Program& sweep, const std::vector<std::string>& builds, int runs,
                 const std::function<void()>& prepare) {
  for (const std::string& build : builds) {
    const Program other{sweep.Dir, {build}, sweep.Files};
    std::vector<double> alone, cpu;
    for (int run = 0; run < runs; ++run) {
      Timing timings[2];
      for (int turn = 0; turn < 2; ++turn) {
        const int which = (run + turn) % 2;
        prepare();
        const Program& program = which == 0 ? sweep : other;
        timings[which] = RunTimed(program.Dir, program.Args);
        SyncFiles(program.Files);
      }
      alone.push_back(timings[0].Seconds / timings[1].Seconds);
      cpu.push_back(timings[0].CpuSeconds / timings[1].CpuSeconds);
    }
    std::printf(
        "  versus %s: this build / it %.4f alone, %.4f processor time (medians of %d "
        "pairs)\n",
        build.c_str(), Median(alone), Median(cpu), runs);
    std::fflush(stdout);
  }
}

std::string Load() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// ---- Cold stores: a disk that serves few reads a second, and a memory group smaller than the
// store. Each case runs its programs alternately, evicting the store's files before each, and
// prints medians and ratios as the cases above do.

// A control group made for a case; Path is empty when it could not be made, and Why says why.
struct Group {
  std::string Path, Why;
};

bool WriteSmallFile(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text << std::flush;
  return static_cast<bool>(out);
}

// The group of this process under a cgroup v1 controller (its "ID:NAME:PATH" line), or "".
std::string OwnGroupPath(const std::string& controller) {
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  while (std::getline(in, line)) {
    const size_t first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    std::string names = "," + line.substr(first + 1, second - first - 1) + ",";
    if (names.find("," + controller + ",") != std::string::npos) return line.substr(second + 1);
  }
  return "";
}

bool IsCgroup2(const std::string& path) {
  struct statfs info {};
  return statfs(path.c_str(), &info) == 0 && info.f_type == CGROUP2_SUPER_MAGIC;
}

// A new group below this process's own under `controller` (v1), or below the v2 root with the
// controller enabled there; `limits` are "file value" pairs written into it.
Group MakeGroup(const std::string& controller, const std::string& v2Controller,
                const std::vector<std::pair<std::string, std::string>>& limits,
                const std::vector<std::pair<std::string, std::string>>& v2Limits) {
  Group group;
  std::string parent;
  const std::vector<std::pair<std::string, std::string>>* chosen = &limits;
  if (fs::exists("/sys/fs/cgroup/" + controller + "/cgroup.procs")) {
    parent = "/sys/fs/cgroup/" + controller + OwnGroupPath(controller);
  } else if (IsCgroup2("/sys/fs/cgroup")) {
    parent = "/sys/fs/cgroup";
    chosen = &v2Limits;
    if (!WriteSmallFile(parent + "/cgroup.subtree_control", "+" + v2Controller)) {
      group.Why = "cannot enable the cgroup v2 " + v2Controller + " controller";
      return group;
    }
  } else {
    group.Why = "no " + controller + " controller (cgroup v1) or cgroup v2 hierarchy";
    return group;
  }
  const std::string path =
      parent + "/offsweep-bench-" + std::to_string(getpid()) + "-" + controller;
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    group.Why = "cannot make " + path + ": " + std::strerror(errno);
    return group;
  }
  for (const auto& [file, value] : *chosen) {
    if (!WriteSmallFile(path + "/" + file, value)) {
      group.Why = "cannot write " + value + " to " + path + "/" + file;
      rmdir(path.c_str());
      return group;
    }
  }
  group.Path = path;
  return group;
}

void RemoveGroup(const Group& group) {
  if (!group.Path.empty()) rmdir(group.Path.c_str());
}

// The device that holds `dir`, as "MAJOR:MINOR", or "" when it cannot be told.
std::string DeviceOf(const std::string& dir) {
  struct stat info {};
  if (stat(dir.c_str(), &info) != 0) return "";
  return std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev));
}

// The disk that holds `dir`, limited to `iops` reads a second and `bytesPerSecond`.
Group MakeDiskGroup(const std::string& dir, int iops, long long bytesPerSecond) {
  const std::string device = DeviceOf(dir);
  if (device.empty()) return {"", "cannot stat " + dir};
  return MakeGroup(
      "blkio", "io",
      {{"blkio.throttle.read_iops_device", device + " " + std::to_string(iops)},
       {"blkio.throttle.read_bps_device", device + " " + std::to_string(bytesPerSecond)}},
      {{"io.max",
        device + " riops=" + std::to_string(iops) + " rbps=" + std::to_string(bytesPerSecond)}});
}

// The disk that holds `dir`, limited to `iops` writes a second.
Group MakeWriteDiskGroup(const std::string& dir, int iops) {
  const std::string device = DeviceOf(dir);
  if (device.empty()) return {"", "cannot stat " + dir};
  return MakeGroup("blkio", "io",
                   {{"blkio.throttle.write_iops_device", device + " " + std::to_string(iops)}},
                   {{"io.max", device + " wiops=" + std::to_string(iops)}});
}

// A group without limits, whose only use is to count the requests its programs send.
Group MakeCountingGroup() { return MakeGroup("blkio", "io", {}, {}); }

// ---- Requests at the device. A group counts the reads and writes that its programs send to a
// disk, and nothing of what other programs on the machine send to the same disk, as the
// disk's own counters would. Requests are counted as the programs send them, before the disk's
// queue merges neighbours; writes that the host's flusher threads make on their own are not
// the group's, which is why each counted run ends with a sync of its files inside the group.

struct DeviceRequests {
  long long Reads = 0, Writes = 0;
};

// What the programs of `group` have sent to `device` so far: blkio.throttle.io_serviced
// (cgroup v1) or io.stat (v2).
DeviceRequests GroupRequests(const std::string& group, const std::string& device) {
  DeviceRequests requests;
  std::ifstream v1(group + "/blkio.throttle.io_serviced");
  if (v1) {
    std::string line;
    while (std::getline(v1, line)) {
      char name[16] = {};
      long long count = 0;
      if (line.rfind(device + " ", 0) != 0 ||
          std::sscanf(line.c_str() + device.size(), " %15s %lld", name, &count) != 2) {
        continue;
      }
      if (std::strcmp(name, "Read") == 0) requests.Reads = count;
      if (std::strcmp(name, "Write") == 0) requests.Writes = count;
    }
    return requests;
  }
  std::ifstream v2(group + "/io.stat");
  std::string line;
  while (std::getline(v2, line)) {
    if (line.rfind(device + " ", 0) != 0) continue;
    auto field = [&](const char* name) {
      const size_t at = line.find(name);
      return at == std::string::npos ? 0LL : std::atoll(line.c_str() + at + std::strlen(name));
    };
    requests.Reads = field("rios=");
    requests.Writes = field("wios=");
  }
  return requests;
}

// One run of `program` in `group` after `prepare`, then a sync of its files in the group: the
// requests it sent to `device`.
DeviceRequests RequestsOfRun(const Program& program, const std::function<void()>& prepare,
                             const std::string& group, const std::string& device) {
  prepare();
  const DeviceRequests before = GroupRequests(group, device);
  RunTimed(program.Dir, program.Args, group);
  std::vector<std::string> sync = {"/bin/sync"};
  sync.insert(sync.end(), program.Files.begin(), program.Files.end());
  if (!program.Files.empty()) RunTimed(program.Dir, sync, group);
  const DeviceRequests after = GroupRequests(group, device);
  return {after.Reads - before.Reads, after.Writes - before.Writes};
}

// The requests per run of each program, named, on one line.
void PrintRequests(const std::vector<std::pair<std::string, Program>>& programs,
                   const std::function<void()>& prepare, const Group& group,
                   const std::string& device) {
  if (group.Path.empty()) {
    std::printf("  device requests: not counted (%s)\n", group.Why.c_str());
    return;
  }
  std::printf("  device requests per run (reads, writes):");
  for (const auto& [name, program] : programs) {
    const DeviceRequests r = RequestsOfRun(program, prepare, group.Path, device);
    std::printf(" %s %lld, %lld;", name.c_str(), r.Reads, r.Writes);
  }
  std::printf(" load %s\n", Load().c_str());
  std::fflush(stdout);
}

// Memory, page cache included, limited to `bytes`.
Group MakeMemoryGroup(long long bytes) {
  return MakeGroup("memory", "memory", {{"memory.limit_in_bytes", std::to_string(bytes)}},
                   {{"memory.max", std::to_string(bytes)}});
}

// Reads the files whole, so that the next run finds them in the page cache.
void Warm(const std::vector<std::string>& paths) {
  std::vector<char> buffer(1 << 20);
  for (const std::string& path : paths) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) continue;
    while (read(fd, buffer.data(), buffer.size()) > 0) {
    }
    close(fd);
  }
}

// One part of a timed trial: a program run in the store's directory and a group, after the
// store's files were all brought into the page cache when Warm is set.
struct Stage {
  std::vector<std::string> Args;
  std::string Group;
  bool Warm = false;
};

// A trial is timed as its stages back to back (the warm-ups left out), after the store was put
// back to unswept when First is set and evicted; then the fsync of what it wrote.
struct Trial {
  std::vector<Stage> Stages;
};

struct TrialRuns {
  Runs Times;
  std::vector<long> PeakRssKb;  // per trial, of its stages' runs
};

TrialRuns AlternateTrials(const BenchStore& store, const std::vector<Trial>& trials, int runs,
                          bool first) {
  TrialRuns result;
  result.Times.Seconds.resize(trials.size());
  result.Times.RunOnly.resize(trials.size());
  result.PeakRssKb.assign(trials.size(), 0);
  for (int run = 0; run < runs; ++run) {
    for (size_t turn = 0; turn < trials.size(); ++turn) {
      const size_t which = (static_cast<size_t>(run) + turn) % trials.size();
      if (first) RestoreOffline(store);
      Evict(store.Files());
      SettleDisk();
      double seconds = 0;
      for (const Stage& stage : trials[which].Stages) {
        if (stage.Warm) Warm(store.Files());
        const Timing timing = RunTimed(store.Dir, stage.Args, stage.Group);
        seconds += timing.Seconds;
        result.PeakRssKb[which] = std::max(result.PeakRssKb[which], timing.PeakRssKb);
      }
      const double synced = SyncFiles(store.Files());
      result.Times.Seconds[which].push_back(seconds + synced);
      result.Times.RunOnly[which].push_back(seconds);
    }
  }
  return result;
}

// The read-ahead's host calls per run of a cold sweep, and the rest per entry.
void PrintColdCounts(const std::string& name, const BenchStore& store, const std::string& group,
                     bool first) {
  const Counts c = CountHostCalls(
      store,
      [&] {
        if (first) RestoreOffline(store);
        Evict(store.Files());
        SettleDisk();
      },
      group);
  auto at = [&](const char* key) { return c.count(key) ? c.at(key) : 0.0; };
  std::printf(
      "%-44s per entry: DOS %.3f pread %.3f fadvise %.4f probe %.4f peek %.4f; "
      "per run: whole-file reads %.0f, hints %.0f\n",
      name.c_str(), at("dos"), at("reads"), at("hints"), at("probes"), at("peeks"),
      at("filereads") * store.Entries, at("hints") * store.Entries);
  std::fflush(stdout);
}

void PrintPeaks(const std::vector<std::string>& names, const TrialRuns& runs) {
  for (size_t i = 0; i < names.size(); ++i) {
    std::printf("%-44s peak RSS %ld KB\n", names[i].c_str(), runs.PeakRssKb[i]);
  }
}

// The cold cases. `main` is the main store, swept; `before` an offsweep built before the
// whole-file read-ahead (or empty: the cases that compare with it are skipped).
void RunColdCases(const BenchStore& main, const std::string& dir, int smallEntries, int runs,
                  const std::string& before) {
  std::printf("\ncold stores (load %s)\n", Load().c_str());
  PrintHeading();
  const Stage sweepCold{{OFFSWEEP_BINARY}, "", false};
  const Stage threadCold{{HELPER_THREAD_BINARY}, "", false};
  const Stage sweepWarm{{OFFSWEEP_BINARY}, "", true};
  const Stage catData{{"/bin/cat", main.DataFile()}, "", false};

  // The main store on the disk as it is.
  {
    std::vector<Trial> trials = {{{sweepCold}}, {{threadCold}}, {{catData, sweepWarm}}};
    if (!before.empty()) trials.push_back({{{{before}, "", false}}});
    const TrialRuns r = AlternateTrials(main, trials, runs, false);
    PrintRow(Row("second sweep, cold", "cold cat of the data file + warm sweep", r.Times, 0, 2, 1.3,
                 false));
    PrintRow(Row("  the same, read on a helper thread", "cold cat of the data file + warm sweep",
                 r.Times, 1, 2, 1.3, false));
    if (!before.empty()) {
      PrintRow(
          Row("  the same", "the cold sweep before this read-ahead", r.Times, 0, 3, 1.0, false));
    }
    PrintPeaks({"  offsweep", "  offsweep, helper thread", "  cat + warm sweep"}, r);
    PrintColdCounts("  offsweep, cold", main, "", false);
  }
  if (before.empty()) {
    std::printf("%-36s skipped: no --before BINARY (offsweep built before this read-ahead)\n",
                "second sweep, warm, against before");
  } else {
    const Stage beforeWarm{{before}, "", true};
    const TrialRuns r = AlternateTrials(main, {{{sweepWarm}}, {{beforeWarm}}}, runs, false);
    PrintRow(Row("second sweep, warm", "the warm sweep before this read-ahead", r.Times, 0, 1, 1.01,
                 false));
  }

  if (smallEntries <= 0) return;
  const BenchStore little = MakeStore(dir, smallEntries, true);
  RunTimed(little.Dir, {OFFSWEEP_BINARY});  // swept once
  const int64_t dataBytes = static_cast<int64_t>(fs::file_size(little.DataFile()));

  const Group disk = MakeDiskGroup(little.Dir, 300, 150LL * 1000 * 1000);
  if (disk.Path.empty()) {
    std::printf("%-36s skipped: %s\n", "disk limited to 300 reads/s", disk.Why.c_str());
  } else {
    const std::string label = std::to_string(smallEntries) + " entries, 300 reads/s, 150 MB/s";
    std::printf("%s (group %s)\n", label.c_str(), disk.Path.c_str());
    const Stage inDisk{{OFFSWEEP_BINARY}, disk.Path, false};
    const Stage threadInDisk{{HELPER_THREAD_BINARY}, disk.Path, false};
    const Stage catInDisk{{"/bin/cat", little.DataFile()}, disk.Path, false};
    const Stage warmInDisk{{OFFSWEEP_BINARY}, disk.Path, true};
    // The whole-file read alone (index file, then data file, as the sweep reads them) against
    // cat of the same files.
    {
      const std::string index = little.Dir + "/ALLFILES.IX";
      const Stage bringIn{{BRING_IN_BINARY, "ALLFILES.IX", "ALLFILES.DAT"}, disk.Path, false};
      const Stage catBoth{{"/bin/cat", index, little.DataFile()}, disk.Path, false};
      const TrialRuns r = AlternateTrials(little, {{{bringIn}}, {{catBoth}}}, runs, false);
      PrintRow(Row("whole-file read alone, limited disk", "cold cat of the same files", r.Times, 0,
                   1, 1.05, false));
      PrintPeaks({"  whole-file read", "  cat"}, r);
      const auto evicted = [&] {
        Evict(little.Files());
        SettleDisk();
      };
      PrintRequests({{"whole-file read", {little.Dir, bringIn.Args, {}}},
                     {"cat", {little.Dir, catBoth.Args, {}}}},
                    evicted, disk, DeviceOf(little.Dir));
    }
    for (const bool first : {false, true}) {
      const std::string name =
          first ? "first sweep, cold, limited disk" : "second sweep, cold, limited disk";
      const TrialRuns r = AlternateTrials(
          little, {{{inDisk}}, {{threadInDisk}}, {{catInDisk, warmInDisk}}}, runs, first);
      PrintRow(Row(name, "cold cat under the limit + warm sweep", r.Times, 0, 2, first ? 1.5 : 1.2,
                   first));
      PrintRow(Row("  the same, read on a helper thread", "cold cat under the limit + warm sweep",
                   r.Times, 1, 2, 1.5, first));
      PrintPeaks({"  offsweep", "  offsweep, helper thread", "  cat + warm sweep"}, r);
      PrintColdCounts("  offsweep, " + name, little, disk.Path, first);
      PrintRequests(
          {{"offsweep", {little.Dir, {OFFSWEEP_BINARY}, little.Files()}}},
          [&] {
            if (first) RestoreOffline(little);
            Evict(little.Files());
            SettleDisk();
          },
          disk, DeviceOf(little.Dir));
    }
  }
  RemoveGroup(disk);

  // The first sweep, warm, on its disk limited to 300 writes a second, against the baseline
  // under the same limit; each ends with a sync of the store's files inside the group, so that
  // its writes pass the limit before its time ends.
  const Group writes = MakeWriteDiskGroup(little.Dir, 300);
  if (writes.Path.empty()) {
    std::printf("%-36s skipped: %s\n", "disk limited to 300 writes/s", writes.Why.c_str());
  } else {
    std::printf("%d entries, 300 writes/s (group %s)\n", smallEntries, writes.Path.c_str());
    std::vector<std::string> sync = {"/bin/sync"};
    for (const std::string& file : little.Files()) sync.push_back(file);
    const Stage sweepLimited{{OFFSWEEP_BINARY}, writes.Path, true};
    const Stage baseLimited{
        {BASELINE_BINARY, little.DataFile(), little.ReadWriteOps()}, writes.Path, true};
    // What no sweep that leaves the records it does not change as they are can go under:
    // only the off-line records written back, in key order, with no commit or barrier at all.
    const Stage changedLimited{
        {BASELINE_BINARY, little.DataFile(), little.OfflineOps()}, writes.Path, true};
    const Stage synced{sync, writes.Path, false};
    const TrialRuns r = AlternateTrials(
        little, {{{sweepLimited, synced}}, {{baseLimited, synced}}, {{changedLimited, synced}}},
        runs, true);
    PrintRow(Row("first sweep, 300 writes/s", "pread + pwrite of every record, same limit", r.Times,
                 0, 1, 0.80, true));
    PrintRow(Row("  only the changed records written", "pread + pwrite of every record, same limit",
                 r.Times, 2, 1, 0.80, true));
    PrintRow(Row("  first sweep against that floor", "only the changed records written", r.Times, 0,
                 2, 1.0, true));
    PrintPeaks({"  offsweep", "  baseline", "  changed records only"}, r);
    const auto restoredWarm = [&] {
      RestoreOffline(little);
      SettleDisk();
      Warm(little.Files());
    };
    PrintRequests(
        {{"offsweep", {little.Dir, {OFFSWEEP_BINARY}, little.Files()}},
         {"baseline",
          {little.Dir,
           {BASELINE_BINARY, little.DataFile(), little.ReadWriteOps()},
           little.Files()}},
         {"changed records only",
          {little.Dir, {BASELINE_BINARY, little.DataFile(), little.OfflineOps()}, little.Files()}}},
        restoredWarm, writes, DeviceOf(little.Dir));
  }
  RemoveGroup(writes);

  // A memory group of half the data file: the store cannot stay in its page cache.
  if (before.empty()) {
    std::printf("%-36s skipped: no --before BINARY\n", "memory-limited group");
  } else {
    const Group memory = MakeMemoryGroup(dataBytes / 2);
    if (memory.Path.empty()) {
      std::printf("%-36s skipped: %s\n", "memory-limited group", memory.Why.c_str());
    } else {
      std::printf("%d entries (%lld MB) in a memory group of %lld MB (group %s)\n", smallEntries,
                  static_cast<long long>(dataBytes >> 20),
                  static_cast<long long>((dataBytes / 2) >> 20), memory.Path.c_str());
      const Stage now{{OFFSWEEP_BINARY}, memory.Path, false};
      const Stage then{{before}, memory.Path, false};
      const TrialRuns r = AlternateTrials(little, {{{now}}, {{then}}}, runs, false);
      PrintRow(Row("second sweep, cold, memory < store", "the cold sweep before this read-ahead",
                   r.Times, 0, 1, 1.0, false));
      PrintPeaks({"  offsweep", "  offsweep before"}, r);
      PrintColdCounts("  offsweep, memory < store", little, memory.Path, false);
    }
    RemoveGroup(memory);
  }
  fs::remove_all(little.Root);
  std::printf("cold stores done (load %s)\n", Load().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 9, entries = 200000, small = 20000, large = 900000;
  std::string before;               // an offsweep built before the whole-file read-ahead
  std::vector<std::string> versus;  // other builds of offsweep, for the warm cases
  bool noCold = false;
  std::string dir = fs::temp_directory_path().string();
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool hasValue = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      std::printf(
          "usage: offsweep-bench [--runs N] [--dir DIR] [--entries N] [--small N] "
          "[--large N | --no-large] [--no-cold] [--before OFFSWEEP] [--versus OFFSWEEP]...\n"
          "Writes generated stores under DIR (default: the temporary directory), times\n"
          "offsweep against programs that do only its record reads (and writes), and the\n"
          "store tool's check and stats beside the sweep; prints medians and ratios.\n"
          "Then the cold cases: the main store against a cold cat of its data file, a small\n"
          "store on the disk limited to 300 reads/s and 150 MB/s (a blkio or io control\n"
          "group) and in a memory group of half its size; --before names an offsweep built\n"
          "without the whole-file read-ahead for the warm and memory-limited comparisons.\n"
          "--versus (repeatable) times another build of offsweep against this one in the warm\n"
          "first and second sweeps, in pairs of runs back to back, and prints the ratios.\n");
      return 0;
    } else if (arg == "--no-large") {
      large = 0;
    } else if (arg == "--no-cold") {
      noCold = true;
    } else if (arg == "--before" && hasValue) {
      before = fs::absolute(argv[++i]).string();
    } else if (arg == "--versus" && hasValue) {
      versus.push_back(fs::absolute(argv[++i]).string());
    } else if (arg == "--runs" && hasValue) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--dir" && hasValue) {
      dir = argv[++i];
    } else if (arg == "--entries" && hasValue) {
      entries = std::atoi(argv[++i]);
    } else if (arg == "--small" && hasValue) {
      small = std::atoi(argv[++i]);
    } else if (arg == "--large" && hasValue) {
      large = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr,
                   "usage: offsweep-bench [--runs N] [--dir DIR] [--entries N] [--small N] "
                   "[--large N | --no-large] [--no-cold] [--before OFFSWEEP] "
                   "[--versus OFFSWEEP]...\n");
      return 2;
    }
  }
  std::printf("load average at start: %s; medians of %d alternating runs\n\n", Load().c_str(),
              runs);

  const BenchStore main = MakeStore(dir, entries, true);
  const std::string sizeText = std::to_string(entries) + " entries";
  const Program sweep{main.Dir, {OFFSWEEP_BINARY}, main.Files()};
  const Program readWrite{
      main.Dir, {BASELINE_BINARY, main.DataFile(), main.ReadWriteOps()}, main.Files()};
  const Program readOnly{
      main.Dir, {BASELINE_BINARY, main.DataFile(), main.ReadOps()}, main.Files()};
  auto restored = [&] {
    RestoreOffline(main);
    SettleDisk();
  };
  auto warm = [] { SettleDisk(); };
  auto cold = [&] {
    Evict(main.Files());
    SettleDisk();
  };
  std::map<int, long> peakRss;
  std::vector<std::pair<std::string, Counts>> counts;
  const Group counting = MakeCountingGroup();
  const std::string device = DeviceOf(main.Dir);

  PrintHeading();
  // A first run of each brings the files into the page cache.
  RunTimed(readWrite.Dir, readWrite.Args);
  // The floor of a sweep that leaves the records it does not change as they are: only the
  // off-line records written back, with no commit or barrier.
  const Program changedOnly{
      main.Dir, {BASELINE_BINARY, main.DataFile(), main.OfflineOps()}, main.Files()};
  Runs first = Alternate({sweep, readWrite, changedOnly}, runs, restored);
  PrintRow(Row("first sweep, 25% off line, warm", "pread + pwrite of every record", first, 0, 1,
               0.80, true));
  PrintRow(Row("  only the changed records written", "pread + pwrite of every record", first, 2, 1,
               0.80, true));
  PrintRow(Row("  first sweep against that floor", "only the changed records written", first, 0, 2,
               1.0, true));
  PrintVersus(sweep, versus, runs, restored);
  PrintRequests(
      {{"offsweep", sweep}, {"baseline", readWrite}, {"changed records only", changedOnly}},
      restored, counting, device);
  counts.push_back({"first sweep, warm", CountHostCalls(main, restored)});

  RunTimed(sweep.Dir, sweep.Args);  // the store is swept from here on
  const Program check{main.Dir, {STORE_TOOL_BINARY, "check"}, {}};
  const Program stats{main.Dir, {STORE_TOOL_BINARY, "stats"}, {}};
  Runs second = Alternate({sweep, readWrite, readOnly, check, stats}, runs, warm);
  PrintRow(Row("second sweep, warm", "pread + pwrite of every record", second, 0, 1, 0.55, true));
  PrintRow(Row("second sweep, warm", "pread of every record", second, 0, 2, 1.10, false));
  PrintVersus(sweep, versus, runs, warm);
  PrintRow(Row("offsweep-store check, warm", "second sweep, warm", second, 3, 0, 2.0, false));
  PrintRow(Row("offsweep-store stats, warm", "second sweep, warm", second, 4, 0, 2.0, false));
  const double firstSweep = Median(first.RunOnly[0]);
  std::printf("%-36s check %.3f x, stats %.3f x the first sweep (%.3f s)\n", "",
              Median(second.RunOnly[3]) / firstSweep, Median(second.RunOnly[4]) / firstSweep,
              firstSweep);
  PrintRequests({{"offsweep", sweep}, {"pread + pwrite", readWrite}, {"pread", readOnly}}, warm,
                counting, device);
  counts.push_back({"second sweep, warm", CountHostCalls(main, warm)});
  peakRss[entries] = second.PeakRssKb;

  // The run a sysop makes every night: a store swept before, 1% of its entries newly off line.
  MakeNightlyLists(main);
  const Program nightlyBase{
      main.Dir, {BASELINE_BINARY, main.DataFile(), main.NightlyOps(), "sync"}, main.Files()};
  auto renewed = [&] {
    RestoreRecords(main, main.Nightly());
    SettleDisk();
  };
  Runs nightly = Alternate({sweep, nightlyBase}, runs, renewed);
  PrintRow(Row("nightly sweep, 1% newly off line", "pread all, pwrite the changed, fdatasync",
               nightly, 0, 1, 0.90, true));
  PrintRequests({{"offsweep", sweep}, {"baseline", nightlyBase}}, renewed, counting, device);
  counts.push_back({"nightly sweep, warm", CountHostCalls(main, renewed)});
  RunTimed(sweep.Dir, sweep.Args);  // swept again, whichever ran last

  Runs evicted = Alternate({sweep, readOnly}, runs, cold);
  PrintRow(Row("second sweep, cold", "pread of every record, cold", evicted, 0, 1, 0.70, false));
  PrintRequests({{"offsweep", sweep}, {"pread", readOnly}}, cold, counting, device);
  counts.push_back({"second sweep, cold", CountHostCalls(main, cold)});

  if (large > 0) {
    const BenchStore big = MakeStore(dir, large, false);
    const Program bigSweep{big.Dir, {OFFSWEEP_BINARY}, big.Files()};
    RunTimed(bigSweep.Dir, bigSweep.Args);  // marks it; then both stores are swept and warm
    Runs sizes = Alternate({bigSweep, sweep}, runs, warm);
    CaseRow row = Row(std::to_string(large) + " entries, second sweep, warm",
                      "the same at " + sizeText + ", per entry (us)", sizes, 0, 1, 1.5, false);
    const double largeScale = 1e6 / large, mainScale = 1e6 / entries;
    row.Sweep *= largeScale;
    row.RunSweep *= largeScale;
    row.Base *= mainScale;
    row.RunBase *= mainScale;
    PrintRow(row);
    counts.push_back({std::to_string(large) + " entries, second, warm", CountHostCalls(big, warm)});
    peakRss[large] = sizes.PeakRssKb;
    fs::remove_all(big.Root);
  }
  if (!noCold) RunColdCases(main, dir, small, runs, before);
  fs::remove_all(main.Root);
  RemoveGroup(counting);

  if (small > 0) {
    const BenchStore little = MakeStore(dir, small, false);
    const Program littleSweep{little.Dir, {OFFSWEEP_BINARY}, little.Files()};
    RunTimed(littleSweep.Dir, littleSweep.Args);
    peakRss[small] = Alternate({littleSweep}, 3, warm).PeakRssKb;
    fs::remove_all(little.Root);
  }

  std::printf("\nhost calls per entry (%s unless named)\n", sizeText.c_str());
  std::printf("%-36s %8s %8s %8s %8s %8s %8s %8s %8s\n", "sweep", "DOS", "pread", "pwrite", "fsync",
              "fadvise", "probe", "peek", "commits");
  std::printf("%-36s %71s\n", "", "(per run)");
  for (const auto& [name, c] : counts) PrintCounts(name, c);

  std::printf("\npeak RSS of offsweep (second sweep, warm)\n");
  for (const auto& [size, rss] : peakRss) std::printf("%10d entries %8ld KB\n", size, rss);
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  std::printf("(a child's peak RSS includes this process's %ld KB at the fork)\n", self.ru_maxrss);
  std::printf("load average at end: %s\n", Load().c_str());
  return 0;
}
