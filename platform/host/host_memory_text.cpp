#include "platform/host/host_memory_text.h"

#include <algorithm>

namespace offsweep {

namespace {

// The number at `at` in `text`, or -1 when none begins there ("max" and missing files too).
int64_t NumberAt(const std::string& text, size_t at) {
  while (at < text.size() && text[at] == ' ') ++at;
  if (at >= text.size() || text[at] < '0' || text[at] > '9') return -1;
  int64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    if (value > (INT64_MAX - 9) / 10) return INT64_MAX;
    value = value * 10 + (text[at] - '0');
  }
  return value;
}

// MemAvailable of /proc/meminfo in bytes, or -1.
int64_t ReportedAvailable(const HostTextReader& readFile) {
  const std::string text = readFile("/proc/meminfo");
  const size_t at = text.find("MemAvailable:");
  if (at == std::string::npos) return -1;
  const int64_t kilobytes = NumberAt(text, at + 13);
  return kilobytes < 0 || kilobytes > INT64_MAX / 1024 ? -1 : kilobytes * 1024;
}

// What the limits of a memory group and of every group above it leave: limit less usage, at
// the least over the path. `limitName` and `usageName` are the group's two files. INT64_MAX
// when no group on the path has a limit (or none can be read).
int64_t LeftByGroups(const HostTextReader& readFile, const std::string& root, std::string path,
                     const char* limitName, const char* usageName) {
  int64_t left = INT64_MAX;
  while (true) {
    const std::string dir = root + path;
    const int64_t limit = NumberAt(readFile(dir + "/" + limitName), 0);
    const int64_t usage = NumberAt(readFile(dir + "/" + usageName), 0);
    if (limit >= 0 && usage >= 0) left = std::min(left, std::max<int64_t>(0, limit - usage));
    if (path.empty() || path == "/") return left;
    const size_t slash = path.rfind('/');
    path = slash == std::string::npos || slash == 0 ? "" : path.substr(0, slash);
  }
}

}  // namespace

// A memory group's page cache counts against its limit: a file larger than the limit leaves
// cannot stay in the cache while it is walked, however much memory the machine has.
int64_t MemoryToSpareFrom(const HostTextReader& readFile) {
  int64_t spare = ReportedAvailable(readFile);
  if (spare < 0) return -1;
  const std::string groups = readFile("/proc/self/cgroup");
  for (size_t start = 0, end = 0; start < groups.size(); start = end + 1) {
    end = groups.find('\n', start);
    if (end == std::string::npos) end = groups.size();
    const std::string line = groups.substr(start, end - start);
    // "ID:CONTROLLERS:PATH"; cgroup v1's memory controller, or v2's single hierarchy ("0::").
    const size_t first = line.find(':');
    const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (path.find("..") != std::string::npos) continue;
    const bool memory = ("," + controllers + ",").find(",memory,") != std::string::npos;
    if (memory) {
      spare = std::min(spare, LeftByGroups(readFile, "/sys/fs/cgroup/memory", path,
                                           "memory.limit_in_bytes", "memory.usage_in_bytes"));
    } else if (controllers.empty()) {
      spare = std::min(
          spare, LeftByGroups(readFile, "/sys/fs/cgroup", path, "memory.max", "memory.current"));
    }
  }
  return spare;
}

}  // namespace offsweep
