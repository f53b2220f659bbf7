// Running the whole program in process on one set of host files, the way every target that
// sweeps does it: a fresh test environment per input (its directory on /dev/shm when there is
// one), host files capped in size, a budget of DOS calls that no finite run of this input can
// need, and the files as the run left them. Whatever breaks a rule of the run ends the process
// through ReportFinding, so that the fuzzer keeps the input.
#pragma once

#include <cstdint>
#include <string>

#include "fuzz/host_files.h"
#include "testkit/test_environment.h"

namespace fuzz {

// The largest size a host file may grow to during a run; a write beyond it is a short write,
// as on a full disk.
constexpr uint64_t HostFileSizeLimit = 8u << 20;

// The heap of a run: it leaves the page buffer about a dozen frames, so that small stores
// still evict pages and each run allocates little.
constexpr uint32_t RunHeapCapacity = 45000;

// Prepares the process once: the temporary directory and the file-size limit.
void PrepareFuzzProcess();

// The DOS calls a run of these files may make: a fixed part for the start, the open attempts
// and the shut-down, and a share for every byte of the index and save files, which bound how
// many entries a walk can hand out and how many blocks a replay can apply.
uint64_t DosCallBudget(const HostFiles& files);

// The files as a host lays them out: the store's in the environment's directory, FILEAREA.DAT
// in its parent; and the same four taken back after a run.
void LayOutHostFiles(const testkit::TestEnvironment& env, const HostFiles& files);
HostFiles TakeHostFiles(const testkit::TestEnvironment& env);

// Arms the budget: the first DOS call past it fails. The check after the run reports a
// finding when that call was reached, and disarms.
void ArmDosCallBudget(uint64_t budget);
void CheckDosCallBudget(uint64_t budget);

struct ProgramOutcome {
  HostFiles After;  // the four files as the run left them (nullopt: not there)
  uint64_t DosCalls = 0;
  int ExitCode = -1;
};

// Lays out the files (the store's in STORE/, FILEAREA.DAT in its parent), runs the program from
// its start to its halt, and takes the files back. A run that uses up its DOS-call budget is a
// finding.
ProgramOutcome RunProgramOn(const HostFiles& before);

// Prints the finding and aborts.
[[noreturn]] void ReportFinding(const std::string& what);

// A save file still there after an open is the one given (the replay rewrites its header byte
// first) or, once replayed, its header byte alone.
void CheckLeftSaveFile(const Bytes& before, const Bytes& after);

// The rules every sweep keeps, whatever its files hold: exit code 0; FILEAREA.DAT as it was;
// ALLFILES.IX as it was unless a save file was there to replay (one that is empty or closed
// holds nothing, and is left as it was or removed); a save file that is left is
// the one given (its header byte aside) or its header byte alone; and, without a save file, no
// byte of ALLFILES.DAT changed but the header's and the descriptions of whole records, none
// at all in a store whose records are not the sweep's length.
void CheckSweepRules(const HostFiles& before, const ProgramOutcome& outcome);

}  // namespace fuzz
