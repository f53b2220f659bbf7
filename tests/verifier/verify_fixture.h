// A started engine in a fresh world and a small store T (records of 32 bytes, one key of
// length 1) laid out from a tree the test may damage first, with its files as bytes that the
// test may damage further before the verifier reads them.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/verifier/verify_store.h"
#include "testkit/btree_builder.h"
#include "testkit/test_environment.h"

namespace verifiertest {

using testkit::Bytes;

// The bytes of T's files; no save file when Save is empty.
struct StoreImage {
  Bytes Data;
  Bytes Index;
  std::optional<Bytes> Save;
};

// Root page 1 (LeftChild 2, item m/3 with Child 3); page 2: b/1, d/2; page 3: p/4, t/5.
testkit::BuiltKey ExampleKey();

class VerifyTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // The files of a store of `records` records of 32 bytes over the keys.
  StoreImage Lay(const std::vector<testkit::BuiltKey>& keys, int32_t records = 5);
  // Writes the files as T.DAT, T.IX (not when Index is empty) and T.DIA.
  void Write(const StoreImage& image);
  // Runs the verifier on T: every finding as check prints it.
  std::vector<std::string> Check();

  testkit::TestEnvironment env;
  offsweep::VerifyReport report;
};

// Byte offset of item i (from 1) of a page of a key of length `keyLength`.
size_t ItemOffset(int i, int keyLength);

}  // namespace verifiertest
