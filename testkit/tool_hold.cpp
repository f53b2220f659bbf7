// offsweep-hold: holds a file of a store the way another program would, for tests that run a
// program beside it. Built for every target with the programs, so that a holder and the
// program it stands beside share a host (the same wine server for Windows programs).
//
//   offsweep-hold DIR NAME exclusive|shared|unshared
//
// exclusive and shared take the host file lock on DIR/NAME as a sweep and a dry run (or the
// store tool) take it; unshared opens the file sharing it with nobody, where the host has
// such opens. Once it holds the file it writes "held" and a line end to standard output and
// keeps the file until its standard input ends; then it exits with 0. It exits with 1 when
// the lock is in use, 2 when it cannot hold the file, 3 when the host has no unshared opens.
#include <cstdio>
#include <string>

#include "platform/dos/dos_file_lock.h"
#include "platform/dos/emulated_dos.h"
#include "platform/host/host_calls.h"
#include "platform/host/host_files.h"

namespace {

constexpr const char* UsageText = "Usage: offsweep-hold DIR NAME exclusive|shared|unshared\n";

int HoldUntilInputEnds() {
  std::fputs("held\n", stdout);
  std::fflush(stdout);
  char piece[256];
  while (std::fread(piece, 1, sizeof piece, stdin) > 0) {
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs(UsageText, stderr);
    return 2;
  }
  const std::string dir = argv[1];
  const std::string name = argv[2];
  const std::string how = argv[3];
  if (how == "unshared") {
    if (!offsweep::HostOpensUnshared()) {
      std::fputs("this host has no unshared opens\n", stderr);
      return 3;
    }
    const int fd = offsweep::OpenHostFileUnshared(dir + "/" + name);
    if (fd < 0) {
      std::fputs("cannot open the file unshared\n", stderr);
      return 2;
    }
    const int code = HoldUntilInputEnds();
    offsweep::SystemClose(fd);
    return code;
  }
  if (how != "exclusive" && how != "shared") {
    std::fputs(UsageText, stderr);
    return 2;
  }
  offsweep::SetDosCurrentDirectory(dir);
  switch (offsweep::LockHostFile(name, how == "shared")) {
    case offsweep::HostLockResult::Taken:
      break;
    case offsweep::HostLockResult::InUse:
      std::fputs("in use\n", stderr);
      return 1;
    case offsweep::HostLockResult::NotTaken:
      std::fputs("cannot lock the file\n", stderr);
      return 2;
  }
  const int code = HoldUntilInputEnds();
  offsweep::UnlockHostFile();
  return code;
}
