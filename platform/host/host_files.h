// The host's file system as the layers above look at it, beside the replaceable calls of
// host_calls.h: what an entry is, the names in a directory, and what a person is told about a
// file. One implementation per host (host_files_posix.cpp, host_files_windows.cpp); nothing
// here changes anything on the host. Failures are errno's numbers on every host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/host_file_facts.h"

namespace offsweep {

enum class HostEntryKind : uint8_t { Regular, Directory, Other };

struct HostEntry {
  HostEntryKind Kind = HostEntryKind::Other;
  bool ReadOnly = false;  // DOS's read-only attribute: no write permission for the owner
  int64_t Size = 0;
};

// The entry at `path` into `entry`: 0, or the error number (ENOENT when nothing is there).
// With `followLinks` false a symbolic link is looked at itself.
int LookAtHostEntry(const std::string& path, bool followLinks, HostEntry& entry);
// The same for an open descriptor of SystemOpen's.
int LookAtOpenHostFile(int fd, HostEntry& entry);

// The names in directory `path` (without "." and "..") into `names`, in the host's order:
// 0, or the error number.
int ListHostDirectory(const std::string& path, std::vector<std::string>& names);

// Makes `path` the process's current directory: 0, or the error number (ENOTDIR when it
// names something other than a directory).
int EnterDirectory(const std::string& path);

// Whether `path` is a directory.
bool IsHostDirectory(const std::string& path);

// What may be told about the existing entry at `path` (LookAtHostFile's facts).
HostFileFacts HostFileFactsAt(const std::string& path);

// Opens the existing file at `path` so that no other open of it succeeds while the
// descriptor is held (closed with SystemClose), where the host has such opens (Windows
// shares a file with nobody when asked); -1 where it has none or the open fails.
int OpenHostFileUnshared(const std::string& path);
// Whether the host has such opens.
bool HostOpensUnshared();

// For reading ahead of a caller:
// whether the host takes advice to start reading part of a file (posix_fadvise WILLNEED);
bool HostTakesReadAdvice();
// whether the byte at `position` of `fd` is in the host's cache (false when it cannot tell);
bool IsCachedOnHost(int fd, int64_t position);
// a descriptor of its own for the file of `fd` (closed with SystemClose), or -1.
int DuplicateHostFile(int fd);

}  // namespace offsweep
