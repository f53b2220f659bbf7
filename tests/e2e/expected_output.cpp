#include "expected_output.h"

#include <algorithm>

namespace e2e {

const std::string Disclaimer =
    "Quenby Systems is in no way responsible for your data loss caused\n"
    "by this program or any of our software.  We have tried to provide\n"
    "you with a full-functioning program, but everyone's system is \n"
    "different.  If you have troubles, drop us SASE to:\n"
    "Quenby Systems, P.O. Box 1701, Harrisburg, PA 17105";

std::vector<testkit::FileEntry> InKeyTwoOrder(std::vector<testkit::FileEntry> entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const testkit::FileEntry& a, const testkit::FileEntry& b) {
                     std::string ka = testkit::AreaKeyText(a), kb = testkit::AreaKeyText(b);
                     return ka != kb ? ka < kb : a.RecNo < b.RecNo;
                   });
  return entries;
}

}  // namespace e2e
