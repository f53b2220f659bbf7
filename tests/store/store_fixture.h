// A started engine in a fresh world with a small store ALLFILES on disk (a data file of short
// records and an index of two keys), and the checks that a failed call left nothing behind.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "testkit/store_writer.h"
#include "testkit/test_environment.h"

namespace storetest {

using testkit::Bytes;

constexpr int32_t RecordLength = 64;
constexpr int RecordCount = 5;

// The store's layout as written: key 1 of length 8 (pages of 1060 bytes), key 2 of length 16
// (1556 bytes), one root page each.
struct StoreLayout {
  testkit::DataFileHeader Data;
  std::vector<testkit::KeyFileHeader> Keys;
};
StoreLayout StandardLayout(int keyCount = 2);
// Writes ALLFILES.DAT (records 1..RecordCount from PatternRecord(RecordLength, n)) and, when
// the layout has keys, ALLFILES.IX.
void WriteStore(const testkit::TestEnvironment& env, const StoreLayout& layout,
                const std::string& baseName = "ALLFILES");

// Closes DOS handle `handle` directly (a duplicate whose failed close the emulation kept).
void CloseDosHandle(uint16_t handle);

// What a failed call must leave as it found it.
struct Baseline {
  uint32_t HeapFree = 0;
  uint32_t LiveBlocks = 0;
  std::map<std::string, Bytes> Files;
};

class StoreTest : public ::testing::Test {
 protected:
  // Starts the run time and the engine (hook and exit handler), then InitEngine; writes the
  // standard store.
  void SetUp() override;
  // Empties the heap, releasing the host memory of the page buffer and anything left.
  void TearDown() override;

  Baseline Take() const;
  // Heap as before, no DOS handle open, every file byte for byte as before and no file added.
  void ExpectUnchanged(const Baseline& before) const;

  offsweep::StoreHandle Open(bool readOnly = false, bool saveMode = false);
  Bytes File(const std::string& name) const { return testkit::ReadHostFile(env.Path(name)); }
  bool Exists(const std::string& name) const { return testkit::HostFileExists(env.Path(name)); }

  testkit::TestEnvironment env;
};

}  // namespace storetest
