#include "expected_output.h"

#include <algorithm>

#include "testkit/sweep_outcome.h"

namespace e2e {

// Standard output is not a terminal in these runs, so the last line gets its line end.
const std::string Disclaimer = testkit::DisclaimerText() + "\n";

std::vector<testkit::FileEntry> InKeyTwoOrder(std::vector<testkit::FileEntry> entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const testkit::FileEntry& a, const testkit::FileEntry& b) {
                     std::string ka = testkit::AreaKeyText(a), kb = testkit::AreaKeyText(b);
                     return ka != kb ? ka < kb : a.RecNo < b.RecNo;
                   });
  return entries;
}

}  // namespace e2e
