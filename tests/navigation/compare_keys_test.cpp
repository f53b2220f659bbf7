// The order of a key's entries: byte values without folding, the shorter text first when
// one begins the other, and equal texts by record number only where duplicates are allowed.
#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"
#include "engine/navigation/navigation.h"

using namespace offsweep;

namespace navtest {
namespace {

TEST(CompareKeysTest, BytesThenLengthThenRecordNumber) {
  struct {
    std::string A;
    std::string B;
    int32_t RecA;
    int32_t RecB;
    bool Duplicates;
    int Expected;
  } const cases[] = {
      {"AB", "ABC", 0, 0, false, -1},  // the shorter text first
      {"ABC", "AB", 0, 0, false, 1},
      {"B", "a", 0, 0, false, -1},     // 42h before 61h: no folding of case
      {"z", "\x80", 0, 0, false, -1},  // a byte above 7Fh after z
      {"\xFF", "\x80", 0, 0, false, 1},
      {"", "A", 0, 0, false, -1},
      {"", "", 5, 9, false, 0},
      {"x", "x", 5, 9, false, 0},  // without duplicates the record does not count
      {"x", "x", 5, 9, true, -1},
      {"x", "x", 9, 5, true, 1},
      {"x", "x", 7, 7, true, 0},
      {"x", "x", -1, 1, true, -1},  // record numbers compare as signed numbers
      {"xa", "x", -1, 1, true, 1},  // the text decides before the record
      {std::string(30, 'Q'), std::string(29, 'Q') + "R", 0, 0, false, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareKeys(KeyText(c.A), KeyText(c.B), c.RecA, c.RecB, c.Duplicates), c.Expected)
        << '"' << c.A << "\" vs \"" << c.B << "\" " << c.RecA << "/" << c.RecB;
  }
}

}  // namespace
}  // namespace navtest
