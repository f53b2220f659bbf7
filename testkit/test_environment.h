// A fresh world for one test: a temporary directory as the emulated DOS's current directory,
// and the emulated DOS, heap, interrupt vectors, service table, screen model, EMS manager and
// engine-wide state at their start values. Tests create one per case.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/runtime/heap.h"

namespace testkit {

class TestEnvironment {
 public:
  // The sandbox is made in `parent` (default: the temporary directory).
  explicit TestEnvironment(uint32_t heapCapacity = offsweep::DefaultHeapCapacity,
                           const std::string& parent = {});
  ~TestEnvironment();
  TestEnvironment(const TestEnvironment&) = delete;
  TestEnvironment& operator=(const TestEnvironment&) = delete;

  // Puts every layer's state back to its start value again, as the constructor does, for a
  // test that runs the program many times in one sandbox, each run from a clean start.
  void ResetState(uint32_t heapCapacity = offsweep::DefaultHeapCapacity);

  // The host directory that the emulated DOS sees as its current directory.
  const std::string& Dir() const { return dir_; }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string root_;  // a parent directory, so that "..\FILEAREA.DAT" stays inside the sandbox
  std::string dir_;
  void (*savedTerminate_)(int) = nullptr;
};

// Makes a new, empty directory in `parent` whose name is `prefix` and six random letters;
// its path. Throws when none could be made.
std::string MakeUniqueDirectory(const std::string& parent, const std::string& prefix);

// A directory in memory (/dev/shm) where the host has one, else the temporary directory: for
// tests that run the program thousands of times, whose commits would each wait for a disk.
std::string MemoryBackedDirectory();

// Puts the engine's state and its outcome back to their start values, forgetting the page
// buffer and any open store (the heap is emptied separately).
void ResetEngineGlobals();

// Whole-file helpers on host paths.
std::vector<uint8_t> ReadHostFile(const std::string& path);
void WriteHostFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool HostFileExists(const std::string& path);

// Empty where two host files may have names that differ only in case; else why not.
std::string CaseDistinctNamesUnavailableReason();
// The names in host directory `dir` as the host spells them.
std::set<std::string> HostNamesIn(const std::string& dir);

// Empty where the host takes read hints; else why a walk tells it of no record.
std::string ReadHintsUnavailableReason();

// Sets the modification time of the host file at `path` to a fixed moment long past, so that a
// later write to it shows whatever the clock's resolution; false when the host refused.
bool SetOldModificationTime(const std::string& path);
// Whether the file at `path` still has that modification time.
bool HasOldModificationTime(const std::string& path);

// Every regular file of a directory (by name) with its bytes, to check that nothing changed.
std::map<std::string, std::vector<uint8_t>> SnapshotDirectory(const std::string& dir);

// The number of descriptors (on Windows, handles) this process has open on the host, to check
// that none is lost.
int HostDescriptorCount();

}  // namespace testkit
