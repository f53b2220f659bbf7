// offsweep-demo: writes a demo file list for trying the program. Lays out DIR/STORE with
// ALLFILES.DAT and ALLFILES.IX and DIR/FILEAREA.DAT, as a host has them; run offsweep from
// DIR/STORE afterwards.
//
//   offsweep-demo [--entries N] [--areas N] [--seed N] [DIR]     (DIR defaults to "demo")
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "testkit/filelist.h"

namespace {

constexpr const char* UsageText =
    "Usage: offsweep-demo [--entries N] [--areas N] [--seed N] [DIR]\n"
    "Writes DIR/STORE/ALLFILES.DAT, DIR/STORE/ALLFILES.IX and DIR/FILEAREA.DAT (DIR: demo).\n";

// Stores into `out` only when the whole text is one decimal number from low to high, so "", "12x"
// and "0" for a low of 1 leave the default as it was. A number too big for long comes back from
// strtol as the largest long, which is above the limits used here and so is refused too.
bool ParseCount(const char* text, int low, int high, int& out) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < low || value > high) return false;
  out = static_cast<int>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  testkit::FileListOptions options;
  options.EntryCount = 3000;
  options.AreaCount = 12;
  std::string dir = "demo";
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool hasValue = i + 1 < argc;
    int seed = 0;
    if (arg == "--help") {
      std::fputs(UsageText, stdout);
      return 0;
    } else if (arg == "--entries" && hasValue && ParseCount(argv[i + 1], 1, 2000000, options.EntryCount)) {
      // Steps over the value just read; otherwise the 500 of "--entries 500" would be taken for
      // the directory on the next round.
      ++i;
    } else if (arg == "--areas" && hasValue && ParseCount(argv[i + 1], 1, 999, options.AreaCount)) {
      ++i;
    } else if (arg == "--seed" && hasValue && ParseCount(argv[i + 1], 0, 1 << 30, seed)) {
      options.Seed = static_cast<uint32_t>(seed);
      ++i;
    } else if (!arg.empty() && arg[0] != '-') {
      // With several directories given, the last one counts.
      dir = arg;
    } else {
      // Also reached by a known option whose value is missing or out of range: its test above
      // fails, and its leading '-' keeps it from being a directory.
      std::fputs(UsageText, stderr);
      return 2;
    }
  }

  try {
    std::filesystem::path storeDir = std::filesystem::path(dir) / "STORE";
    // Makes DIR along with STORE, and accepts both when they already exist.
    std::filesystem::create_directories(storeDir);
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
