// How much memory the host has to spare, read from texts a test gives in place of the host's
// memory files: what /proc/meminfo says is available, and the least that the limits of the
// process's memory groups, and of the groups above them, leave.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "platform/host/host_memory_text.h"

using namespace offsweep;

namespace {

using Files = std::map<std::string, std::string>;

// Stands in for the host's files: a path that is not in the map reads as an empty text, so a
// missing file and an empty one look alike. The map is captured by reference, which is enough
// because the call returns a plain number before files can go away.
int64_t SpareWith(const Files& files) {
  return MemoryToSpareFrom([&files](const std::string& path) {
    const auto found = files.find(path);
    return found == files.end() ? std::string() : found->second;
  });
}

const std::string MemInfo = "MemTotal:       8000000 kB\nMemAvailable:      2000 kB\n";
// 2000 kB are 2048000 bytes. That is more than any limited group below leaves, so an ignored limit
// shows as this number.
constexpr int64_t Available = 2000 * 1024;

struct MemoryCase {
  const char* Title;
  Files Given;
  // Bytes to spare, or -1 when the available memory cannot be told.
  int64_t Spare;
};

TEST(HostMemoryTest, AvailableMemoryLessWhatTheGroupsLeave) {
  // In the parent case /a/b leaves 1000000 - 400000 = 600000 and /a leaves 500000 - 300000 =
  // 200000, so the parent decides. Use beyond a limit gives 0 rather than a negative number, which
  // would look like the unknown answer. The overlong limit is 2^64 + 5: wrapped to 64 bits it
  // would leave just 5 bytes. The climbing path and the malformed lines come with files that would
  // leave 10, so obeying them would show.
  const MemoryCase cases[] = {
      {"no /proc/meminfo", {}, -1},
      {"no MemAvailable", {{"/proc/meminfo", "MemTotal: 8000000 kB\n"}}, -1},
      {"MemAvailable too large for bytes",
       {{"/proc/meminfo", "MemAvailable: 9223372036854775807 kB\n"}},
       -1},
      {"no group file", {{"/proc/meminfo", MemInfo}}, Available},
      {"a v2 group and its parent: the least either leaves",
       {{"/proc/meminfo", MemInfo},
        {"/proc/self/cgroup", "0::/a/b\n"},
        {"/sys/fs/cgroup/a/b/memory.max", "1000000\n"},
        {"/sys/fs/cgroup/a/b/memory.current", "400000\n"},
        {"/sys/fs/cgroup/a/memory.max", "500000\n"},
        {"/sys/fs/cgroup/a/memory.current", "300000\n"}},
       200000},
      {"a v2 group without a limit",
       {{"/proc/meminfo", MemInfo},
        {"/proc/self/cgroup", "0::/a\n"},
        {"/sys/fs/cgroup/a/memory.max", "max\n"},
        {"/sys/fs/cgroup/a/memory.current", "400000\n"}},
       Available},
      {"a v1 memory group among other controllers, used beyond its limit",
       {{"/proc/meminfo", MemInfo},
        {"/proc/self/cgroup", "7:cpu,cpuacct:/x\n4:blkio,memory:/grp\n"},
        {"/sys/fs/cgroup/memory/grp/memory.limit_in_bytes", "1000"},
        {"/sys/fs/cgroup/memory/grp/memory.usage_in_bytes", "5000"}},
       0},
      {"a limit of more digits than 64 bits hold counts as none",
       {{"/proc/meminfo", MemInfo},
        {"/proc/self/cgroup", "0::/a\n"},
        {"/sys/fs/cgroup/a/memory.max", "18446744073709551621\n"},
        {"/sys/fs/cgroup/a/memory.current", "0\n"}},
       Available},
      {"a path that climbs out of the hierarchy is passed over",
       {{"/proc/meminfo", MemInfo},
        {"/proc/self/cgroup", "0::/../etc\n"},
        {"/sys/fs/cgroup/../etc/memory.max", "10\n"},
        {"/sys/fs/cgroup/../etc/memory.current", "0\n"}},
       Available},
      {"lines without two colons are passed over",
       {{"/proc/meminfo", MemInfo},
        {"/proc/self/cgroup", "garbage\n0:\n\n"},
        {"/sys/fs/cgroup/memory.max", "10\n"},
        {"/sys/fs/cgroup/memory.current", "0\n"}},
       Available},
  };
  for (const MemoryCase& c : cases) {
    EXPECT_EQ(SpareWith(c.Given), c.Spare) << c.Title;
  }
}

}  // namespace
