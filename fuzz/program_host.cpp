/*
 * Runs the sweep in process on one set of host files and aborts when the result breaks a rule.
 * RunProgramOn lays the files out in a test environment, arms a limit on DOS calls, runs the sweep
 * and reads the files back; CheckSweepRules then compares them with the input. The limit is
 * process-wide state, so it is armed just before the run and disarmed after it.
 */
#include "fuzz/program_host.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/data_file_format.h"
#include "engine/savefile/save_file_format.h"
#include "platform/base/little_endian.h"
#include "platform/dos/emulated_dos.h"
#include "testkit/filelist.h"
#include "testkit/in_process_sweep.h"
#include "testkit/test_environment.h"

using namespace offsweep;

namespace fuzz {

namespace {

constexpr uint64_t FixedCalls = 20000;
constexpr uint64_t CallsPerFileByte = 8;
constexpr size_t HeaderLength = DataHeaderLength;  // as a size, beside the byte counts

// An absent file is left uncreated, so that the sweep meets it as missing and not as empty.
void PutFile(const std::string& path, const std::optional<Bytes>& file) {
  if (file) testkit::WriteHostFile(path, *file);
}

// Read in one piece: the test kit's reader goes byte by byte, which a run per input feels.
std::optional<Bytes> TakeFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  Bytes bytes;
  // Anything but a regular file comes back as an empty file, not as an absent one.
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t at = 0;
    while (at < bytes.size()) {
      const ssize_t got = pread(fd, bytes.data() + at, bytes.size() - at, static_cast<off_t>(at));
      // An error or an early end stops the reading, and the resize below drops the bytes that were
      // not read.
      if (got <= 0) break;
      at += static_cast<size_t>(got);
    }
    bytes.resize(at);
  }
  close(fd);
  return bytes;
}

std::string Describe(const char* what, size_t offset, size_t size) {
  return std::string(what) + " at byte " + std::to_string(offset) + " of " + std::to_string(size);
}

// The bytes a sweep may write in a data file of `size` bytes: the header, and the
// description of every record that lies whole in the file (record 0 holds the header).
bool SweepMayChange(size_t offset, size_t size) {
  if (offset < HeaderLength) return true;
  constexpr size_t length = testkit::FileListRecordLength;
  size_t record = offset / length;
  size_t within = offset % length;
  // Both bounds are inclusive, so DescriptionCapacity + 1 bytes may change. A last record cut off
  // by the end of the file may not change at all.
  return record >= 1 && (record + 1) * length <= size && within >= DescriptionOffset &&
         within <= DescriptionOffset + DescriptionCapacity;
}

bool SweptLength(const Bytes& data) {
  return data.size() >= HeaderLength &&
         LoadLe32(data.data() + DataRecordLengthAt) == testkit::FileListRecordLength;
}

// Presence is compared first. ReportFinding does not return, so `after` can be dereferenced
// whenever `before` holds a file.
void CheckUnchanged(const char* name, const std::optional<Bytes>& before,
                    const std::optional<Bytes>& after) {
  if (before.has_value() != after.has_value()) {
    ReportFinding(std::string(name) + (before ? " was removed" : " was created"));
  }
  if (before && *before != *after) ReportFinding(std::string(name) + " was changed");
}

// The sizes must be equal before the loop, which indexes both files by the same position. In a
// store with another record length even a header change is a finding.
void CheckDataFile(const Bytes& before, const Bytes& after) {
  if (after.size() != before.size()) {
    ReportFinding("ALLFILES.DAT changed size from " + std::to_string(before.size()) + " to " +
                  std::to_string(after.size()) + " without a save file");
  }
  bool swept = SweptLength(before);
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i] == after[i]) continue;
    if (!swept) ReportFinding(Describe("a store that is not swept changed", i, before.size()));
    if (!SweepMayChange(i, before.size())) {
      ReportFinding(Describe("ALLFILES.DAT changed outside a description", i, before.size()));
    }
  }
}

// A save file of its header byte alone, or a closed one ((KeyCount + 1) div 8 + 4 bytes with
// the end tag at offset 1), holds nothing to replay.
bool HasSaveFileToReplay(const HostFiles& files) {
  if (!files.Save || files.Save->size() == 1) return false;
  // Without a whole header the key count is unknown, so the save file is taken as one to replay
  // and the looser rules apply.
  if (!files.Data || files.Data->size() < HeaderLength) return true;
  const size_t keyCount = (*files.Data)[DataKeyCountAt];
  const Bytes& save = *files.Save;
  // For two keys the closed size is 3 div 8 + 4 = 4 bytes. The size is at least 4 whenever it
  // matches, so the tag at offset 1 is read only when it is there.
  return !(save.size() == (keyCount + 1) / 8 + 4 && LoadLe16(save.data() + 1) == SaveTagEnd);
}

}  // namespace

// Three results pass: a single byte, the file as it was, or the same file with only its first byte
// changed. An empty `before` is ruled out before begin() + 1 is formed.
void CheckLeftSaveFile(const Bytes& before, const Bytes& after) {
  if (after.size() == 1 || after == before) return;
  if (after.size() != before.size() || before.empty() ||
      !std::equal(before.begin() + 1, before.end(), after.begin() + 1)) {
    ReportFinding("ALLFILES.DIA was left neither as given nor emptied");
  }
}

void PrepareFuzzProcess() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  std::error_code error;
  if (std::getenv("TMPDIR") == nullptr && std::filesystem::is_directory("/dev/shm", error)) {
    setenv("TMPDIR", "/dev/shm", 1);
  }
  // With the signal ignored, a write past the size limit fails with an error the program can
  // handle instead of killing the process.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  // Only the soft limit is lowered, and a limit that is already stricter stays.
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 &&
      (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > HostFileSizeLimit)) {
    limit.rlim_cur = HostFileSizeLimit;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
}

// Grows with the files that can lengthen a run: an index of 1000 bytes and no save file allow
// 20000 + 8 * 1000 = 28000 calls. The data file's size adds nothing.
uint64_t DosCallBudget(const HostFiles& files) {
  uint64_t bytes = 0;
  if (files.Index) bytes += files.Index->size();
  if (files.Save) bytes += files.Save->size();
  return FixedCalls + CallsPerFileByte * bytes;
}

void LayOutHostFiles(const testkit::TestEnvironment& env, const HostFiles& files) {
  PutFile(env.Path("ALLFILES.DAT"), files.Data);
  PutFile(env.Path("ALLFILES.IX"), files.Index);
  PutFile(env.Path("ALLFILES.DIA"), files.Save);
  PutFile(env.Path("../FILEAREA.DAT"), files.AreaFile);
}

HostFiles TakeHostFiles(const testkit::TestEnvironment& env) {
  HostFiles files;
  files.Data = TakeFile(env.Path("ALLFILES.DAT"));
  files.Index = TakeFile(env.Path("ALLFILES.IX"));
  files.Save = TakeFile(env.Path("ALLFILES.DIA"));
  files.AreaFile = TakeFile(env.Path("../FILEAREA.DAT"));
  return files;
}

// The fault fires only at the first call past the budget: a run that gets there would not
// have ended by itself.
void ArmDosCallBudget(uint64_t budget) {
  ArmDosFault(DosFault{budget + 1, 0, DosFaultKind::DosError, 5});
}

void CheckDosCallBudget(uint64_t budget) {
  if (DosFaultFired()) {
    ReportFinding("the run made more than " + std::to_string(budget) +
                  " DOS calls: it would not have ended");
  }
  DisarmDosFault();
}

// The process is prepared before the environment is created. The call count is read before the
// budget check disarms the fault.
ProgramOutcome RunProgramOn(const HostFiles& before) {
  PrepareFuzzProcess();
  testkit::TestEnvironment env;
  LayOutHostFiles(env, before);
  const uint64_t budget = DosCallBudget(before);
  ArmDosCallBudget(budget);
  ProgramOutcome outcome;
  outcome.ExitCode = testkit::RunSweepInProcess(RunHeapCapacity);
  outcome.DosCalls = GetDosCallCounts().Calls;
  CheckDosCallBudget(budget);
  outcome.After = TakeHostFiles(env);
  return outcome;
}

// Never returns, and the checks rely on that when they use a value just after testing it.
void ReportFinding(const std::string& what) {
  std::fprintf(stderr, "==offsweep-fuzz== FINDING: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

void CheckSweepRules(const HostFiles& before, const ProgramOutcome& outcome) {
  const HostFiles& after = outcome.After;
  if (outcome.ExitCode != 0) ReportFinding("exit code " + std::to_string(outcome.ExitCode));
  CheckUnchanged("FILEAREA.DAT", before.AreaFile, after.AreaFile);
  if (before.Data.has_value() != after.Data.has_value()) {
    ReportFinding(before.Data ? "ALLFILES.DAT was removed" : "ALLFILES.DAT was created");
  }
  if (!HasSaveFileToReplay(before)) {
    CheckUnchanged("ALLFILES.IX", before.Index, after.Index);
    // With nothing to replay the save file may disappear, but it may not change or appear.
    if (after.Save && (!before.Save || *after.Save != *before.Save)) {
      ReportFinding(before.Save ? "ALLFILES.DIA with nothing to replay was changed"
                                : "ALLFILES.DIA was created");
    }
    if (before.Data) CheckDataFile(*before.Data, *after.Data);
    return;
  }
  if (before.Index.has_value() != after.Index.has_value()) {
    ReportFinding(before.Index ? "ALLFILES.IX was removed" : "ALLFILES.IX was created");
  }
  // Reached only with a save file in the input, so before.Save holds a value. A replay may rewrite
  // the data and index, so their contents are not compared here.
  if (after.Save) CheckLeftSaveFile(*before.Save, *after.Save);
}

}  // namespace fuzz
