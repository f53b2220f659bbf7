// offsweep-demo: writes a demo file list for trying the program. Lays out DIR/STORE with
// ALLFILES.DAT and ALLFILES.IX and DIR/FILEAREA.DAT, as a host has them; run offsweep from
// DIR/STORE afterwards.
//
//   offsweep-demo [--force] [--entries N] [--areas N] [--seed N] [DIR]   (DIR: "demo")
//
// A directory that already holds a store or an area file is refused unless --force is given,
// so that a mistyped DIR never replaces a host's real file list.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "testkit/filelist.h"

namespace {

// Record 0 of the data file is its header, so N entries take N + 1 records; every position in
// the file must fit a signed 32-bit number.
constexpr int64_t LastAddressablePosition = INT32_MAX;
constexpr int MaxEntryCount =
    static_cast<int>(LastAddressablePosition / testkit::FileListRecordLength - 1);

const std::string UsageText =
    "Usage: offsweep-demo [--force] [--entries N] [--areas N] [--seed N] [DIR]\n"
    "Writes DIR/STORE/ALLFILES.DAT, DIR/STORE/ALLFILES.IX and DIR/FILEAREA.DAT (DIR: demo).\n"
    "  --entries N  entries of the file list, 1 to " +
    std::to_string(MaxEntryCount) +
    " (default 3000); more would pass\n"
    "               the last position a store can address\n"
    "  --areas N    file areas, 1 to 999 (default 12)\n"
    "  --seed N     seed of the generated names and descriptions (default 1)\n"
    "  --force      replace a store or FILEAREA.DAT that DIR already holds\n";

bool ParseCount(const char* text, long low, long high, long& out) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || value < low || value > high) return false;
  out = value;
  return true;
}

// The first file of a store or area file that `dir` already holds, or "" when it holds none.
std::string ExistingDemoFile(const std::filesystem::path& dir) {
  const std::filesystem::path storeDir = dir / "STORE";
  std::error_code error;
  for (const char* name : {"ALLFILES.DAT", "ALLFILES.IX", "ALLFILES.DIA"}) {
    if (std::filesystem::exists(storeDir / name, error)) return (storeDir / name).string();
  }
  if (std::filesystem::exists(dir / "FILEAREA.DAT", error)) return (dir / "FILEAREA.DAT").string();
  return "";
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "offsweep-demo: %s\n%s", message.c_str(), UsageText.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  testkit::FileListOptions options;
  options.EntryCount = 3000;
  options.AreaCount = 12;
  std::string dir = "demo";
  bool force = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    long value = 0;
    if (arg == "--help") {
      if (std::fputs(UsageText.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        std::perror("offsweep-demo: write error");
        return 1;
      }
      return 0;
    } else if (arg == "--force") {
      force = true;
    } else if (arg == "--entries" && hasValue) {
      if (!ParseCount(argv[++i], 1, MaxEntryCount, value)) {
        return UsageError("--entries takes a count from 1 to " + std::to_string(MaxEntryCount) +
                          "; a larger store passes the last position a store can address");
      }
      options.EntryCount = static_cast<int>(value);
    } else if (arg == "--areas" && hasValue && ParseCount(argv[i + 1], 1, 999, value)) {
      options.AreaCount = static_cast<int>(value);
      ++i;
    } else if (arg == "--seed" && hasValue && ParseCount(argv[i + 1], 0, 1 << 30, value)) {
      options.Seed = static_cast<uint32_t>(value);
      ++i;
    } else if (!arg.empty() && arg[0] != '-') {
      dir = arg;
    } else {
      return UsageError("unknown option or missing value: " + arg);
    }
  }

  const std::string existing = ExistingDemoFile(dir);
  if (!existing.empty() && !force) {
    std::fprintf(stderr,
                 "offsweep-demo: %s already exists; nothing was written (give another "
                 "directory, or --force to replace the store there)\n",
                 existing.c_str());
    return 1;
  }
  try {
    const std::filesystem::path storeDir = std::filesystem::path(dir) / "STORE";
    std::filesystem::create_directories(storeDir);
    // A save file of an earlier store would be replayed into the new one.
    std::filesystem::remove(storeDir / "ALLFILES.DIA");
    auto entries = testkit::GenerateFileList(options);
    testkit::WriteFileListStore(storeDir.string(), entries);
    int offline = 0;
    for (const auto& entry : entries) offline += (entry.Flags & 0x40) != 0 ? 1 : 0;
    std::printf("wrote %d entries in %d areas (%d off line) to %s, FILEAREA.DAT to %s\n",
                options.EntryCount, options.AreaCount, offline, storeDir.string().c_str(),
                dir.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "offsweep-demo: %s\n", e.what());
    return 1;
  }
  return 0;
}
