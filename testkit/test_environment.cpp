#include "testkit/test_environment.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "ems/ems_heap.h"
#include "engine/engine_state.h"
#include "platform/dos_service_table.h"
#include "platform/ems_manager.h"
#include "platform/emulated_dos.h"
#include "platform/machine_state.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "testkit/host_faults.h"

using namespace offsweep;

namespace testkit {

namespace fs = std::filesystem;

namespace {

// A halt inside a test must not end the test binary with exit code 0, which would count as a
// pass: it aborts loudly unless the test has put its own RunTime.HaltTerminate in place.
void HaltInsideTest(int code) {
  std::fprintf(stderr, "Halt(%d) ended the test binary unexpectedly\n", code);
  std::abort();
}

// A new directory of its own under `where` (named offsweep-NNNNNNNNNNNN), made with
// std::filesystem so that every host makes it the same way: a name already taken is passed by.
std::string MakeUniqueDirectory(const fs::path& where) {
  std::random_device seed;
  std::mt19937_64 names(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "offsweep-%012llx",
                  static_cast<unsigned long long>(names() & 0xFFFFFFFFFFFFull));
    const fs::path dir = where / name;
    std::error_code error;
    if (fs::create_directory(dir, error)) {
      fs::permissions(dir, fs::perms::owner_all, error);
      return dir.string();
    }
    if (error) throw std::runtime_error("cannot make a directory under " + where.string());
  }
  throw std::runtime_error("no free directory name under " + where.string());
}

}  // namespace

TestEnvironment::TestEnvironment(uint32_t heapCapacity, const std::string& parent) {
  const fs::path where = parent.empty() ? fs::temp_directory_path() : fs::path(parent);
  root_ = MakeUniqueDirectory(where);
  dir_ = root_ + "/STORE";
  fs::create_directory(dir_);
  savedTerminate_ = RunTime.HaltTerminate;
  ResetState(heapCapacity);
}

void TestEnvironment::ResetState(uint32_t heapCapacity) {
  // Each layer's state is one record, put back whole by assigning a fresh one. The EMS manager
  // goes first: it gives back the vector, the device and the real memory it took.
  RemoveEmsManager();
  ResetEngineGlobals();
  EmsState = EmsHeapState{};
  RunTime = RuntimeState{};
  RunTime.HaltTerminate = HaltInsideTest;
  ResetEmulatedDos();
  testkit::DisarmHostFault();
  SetDosCurrentDirectory(dir_);
  Machine = MachineState{};
  InstallDefaultServiceTable();
  // The heap is emptied and disarmed; its counts of gets and room tests run on for the life of
  // the process, as tests count them across environments.
  SetHeapCapacity(heapCapacity);
  DisarmHeapRoomFailure();
  DisarmHeapGetFailure();
  IOResult();
  ResetScreenKit();
  SetScreenRenderer(SilentRenderer());
}

TestEnvironment::~TestEnvironment() {
  RemoveEmsManager();
  ResetEngineGlobals();
  ResetEmulatedDos();
  testkit::DisarmHostFault();
  // Releases the host memory of every block still live (the page buffer lives until the
  // program ends, so a started engine always leaves some).
  SetHeapCapacity(DefaultHeapCapacity);
  RunTime.HaltTerminate = savedTerminate_;
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string MemoryBackedDirectory() {
  const char* memory = "/dev/shm";
  if (access(memory, W_OK | X_OK) == 0 && fs::is_directory(memory)) return memory;
  return fs::temp_directory_path().string();
}

void ResetEngineGlobals() {
  Engine = EngineState{};
  Outcome = EngineOutcome{};
}

std::vector<uint8_t> ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("cannot read " + path);
  // One read of the whole file: a byte-wise copy costs much in unoptimised builds, and some
  // tests read files thousands of times.
  std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in && !bytes.empty()) throw std::runtime_error("cannot read " + path);
  return bytes;
}

void WriteHostFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool HostFileExists(const std::string& path) { return fs::exists(path); }

std::map<std::string, std::vector<uint8_t>> SnapshotDirectory(const std::string& dir) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadHostFile(entry.path().string());
  }
  return files;
}

int HostDescriptorCount() {
  const fs::directory_iterator fds("/proc/self/fd");
  return static_cast<int>(std::distance(fds, fs::directory_iterator()));
}

}  // namespace testkit
