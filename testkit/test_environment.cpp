#include "testkit/test_environment.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "ems/ems_heap.h"
#include "engine/engine_state.h"
#include "platform/dos/dos_service_table.h"
#include "platform/dos/emulated_dos.h"
#include "platform/dos/host_read_ahead.h"
#include "platform/ems_manager/ems_manager.h"
#include "platform/host/host_calls.h"
#include "platform/host/host_files.h"
#include "platform/machine/machine_state.h"
#include "platform/runtime/runtime.h"
#include "platform/screen/screen.h"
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

}  // namespace

TestEnvironment::TestEnvironment(uint32_t heapCapacity, const std::string& parent) {
  root_ = MakeUniqueDirectory(parent.empty() ? fs::temp_directory_path().string() : parent,
                              "offsweep-");
  // Joined as the host joins names, as the program shows the directory in its messages.
  dir_ = (fs::path(root_) / "STORE").string();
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

// Made with std::filesystem so that every host makes it the same way, open to its owner only
// as a temporary directory should be.
std::string MakeUniqueDirectory(const std::string& parent, const std::string& prefix) {
  std::mt19937 names{std::random_device{}()};
  std::uniform_int_distribution<int> letter(0, 25);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix;
    for (int i = 0; i < 6; ++i) name += static_cast<char>('a' + letter(names));
    const fs::path path = fs::path(parent) / name;
    std::error_code error;
    // create_directory is false, without an error, when the name is taken.
    if (fs::create_directory(path, error)) {
      fs::permissions(path, fs::perms::owner_all, error);
      return path.string();
    }
    if (error) throw std::runtime_error("cannot make a directory in " + parent);
  }
  throw std::runtime_error("no free directory name in " + parent);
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
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

bool HostFileExists(const std::string& path) { return fs::exists(path); }

namespace {

fs::file_time_type OldModificationTime() {
  using namespace std::chrono;
  return file_clock::from_sys(sys_seconds{seconds{1000000000}});
}

}  // namespace

bool SetOldModificationTime(const std::string& path) {
  std::error_code error;
  fs::last_write_time(path, OldModificationTime(), error);
  return !error;
}

bool HasOldModificationTime(const std::string& path) {
  std::error_code error;
  const fs::file_time_type time = fs::last_write_time(path, error);
  return !error && time == OldModificationTime();
}

std::string ReadHintsUnavailableReason() {
  if (HostTakesReadHints()) return {};
  return "this host takes no read hints (Windows has no advice for its file cache): a walk "
         "tells it of no record";
}

std::set<std::string> HostNamesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

std::map<std::string, std::vector<uint8_t>> SnapshotDirectory(const std::string& dir) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file())
      files[entry.path().filename().string()] = ReadHostFile(entry.path().string());
  }
  return files;
}

}  // namespace testkit
