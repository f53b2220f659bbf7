// How much memory a Linux host has to spare for its page cache, read from the texts of its
// memory files: MemAvailable of /proc/meminfo, less what the limits of the process's memory
// groups (/proc/self/cgroup: cgroup v1's memory controller, or v2's single hierarchy) leave.
// The files come through `readFile` (a path in, its text out, "" when it cannot be read), so
// that any text at all can be given to the reading; it compiles on every host.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace offsweep {

using HostTextReader = std::function<std::string(const std::string& path)>;

// The bytes to spare, or -1 when /proc/meminfo gives no MemAvailable that fits in 64 bits.
int64_t MemoryToSpareFrom(const HostTextReader& readFile);

}  // namespace offsweep
