/*
 * Works out, apart from the program's own code, what the tests compare its output with: the
 * entries sorted by a rebuilt area key, and a summary cut free of the timing lines that differ
 * from run to run.
 */
#include "expected_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "testkit/sweep_outcome.h"

namespace e2e {

// Standard output is not a terminal in these runs, so the last line gets its line end.
const std::string Disclaimer = testkit::DisclaimerText() + "\n";

std::vector<testkit::FileEntry> InKeyTwoOrder(std::vector<testkit::FileEntry> entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const testkit::FileEntry& a, const testkit::FileEntry& b) {
                     std::string ka = testkit::AreaKeyText(a), kb = testkit::AreaKeyText(b);
                     // std::string compares its characters as unsigned bytes, so 0x80 sorts after
                     // 0x7F even where char is signed.
                     return ka != kb ? ka < kb : a.RecNo < b.RecNo;
                   });
  return entries;
}

std::string WithoutTimingLines(const std::string& summary) {
  static const std::regex Timing(
      "Started:              [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:"
      "[0-9]{2}\nDuration:             [0-9]+\\.[0-9]{3} s\n$");
  // The last match counts, so an earlier "Started:" stays in the returned text.
  const size_t started = summary.rfind("Started:");
  if (started == std::string::npos) {
    ADD_FAILURE() << "no start time in:\n" << summary;
    return summary;
  }
  EXPECT_TRUE(std::regex_match(summary.substr(started), Timing)) << summary.substr(started);
  return summary.substr(0, started);
}

}  // namespace e2e
