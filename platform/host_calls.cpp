#include "platform/host_calls.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/dos_state.h"

namespace offsweep {

namespace {

// The first number in a small text file of the host's, or -1 ("max" and missing files too).
int64_t NumberInFile(const std::string& path) {
  std::ifstream in(path);
  std::string word;
  if (!(in >> word) || word.empty() || word[0] < '0' || word[0] > '9') return -1;
  return std::strtoll(word.c_str(), nullptr, 10);
}

// MemAvailable of /proc/meminfo in bytes, or -1.
int64_t ReportedAvailable() {
  std::ifstream in("/proc/meminfo");
  std::string name;
  int64_t kilobytes = 0;
  std::string unit;
  while (in >> name >> kilobytes) {
    std::getline(in, unit);
    if (name == "MemAvailable:") return kilobytes >= 0 ? kilobytes * 1024 : -1;
  }
  return -1;
}

// What the limits of a memory group and of every group above it leave: limit less usage, at
// the least over the path. `limitName` and `usageName` are the group's two files. INT64_MAX
// when no group on the path has a limit (or none can be read).
int64_t LeftByGroups(const std::string& root, std::string path, const char* limitName,
                     const char* usageName) {
  int64_t left = INT64_MAX;
  while (true) {
    const std::string dir = root + path;
    const int64_t limit = NumberInFile(dir + "/" + limitName);
    const int64_t usage = NumberInFile(dir + "/" + usageName);
    if (limit >= 0 && usage >= 0) left = std::min(left, std::max<int64_t>(0, limit - usage));
    if (path.empty() || path == "/") return left;
    const size_t slash = path.rfind('/');
    path = slash == std::string::npos || slash == 0 ? "" : path.substr(0, slash);
  }
}

}  // namespace

int PosixOpen(const char* path, int flags, mode_t mode) { return open(path, flags, mode); }

// A memory group's page cache counts against its limit: a file larger than the limit leaves
// cannot stay in the cache while it is walked, however much memory the machine has.
int64_t PosixMemoryToSpare() {
  int64_t spare = ReportedAvailable();
  if (spare < 0) return -1;
  std::ifstream groups("/proc/self/cgroup");
  std::string line;
  while (std::getline(groups, line)) {
    // "ID:CONTROLLERS:PATH"; cgroup v1's memory controller, or v2's single hierarchy ("0::").
    const size_t first = line.find(':');
    const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (path.find("..") != std::string::npos) continue;
    std::stringstream names(controllers);
    std::string name;
    bool memory = false;
    while (std::getline(names, name, ',')) memory = memory || name == "memory";
    if (memory) {
      spare = std::min(spare, LeftByGroups("/sys/fs/cgroup/memory", path, "memory.limit_in_bytes",
                                           "memory.usage_in_bytes"));
    } else if (controllers.empty()) {
      spare = std::min(spare,
                       LeftByGroups("/sys/fs/cgroup", path, "memory.max", "memory.current"));
    }
  }
  return spare;
}

const HostCallTable& PosixHostCalls() { return PosixCallTable; }

void SetHostCalls(const HostCallTable& calls) {
  HostCalls = calls;
  HostCallsReplaced = true;
}

void ResetHostCalls() {
  HostCalls = PosixCallTable;
  HostCallsReplaced = false;
}

}  // namespace offsweep
