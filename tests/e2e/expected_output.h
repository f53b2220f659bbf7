// What the tests of the built program expect independently of its code: the disclaimer that
// ends a run, and the order in which a walk along key 2 meets the entries.
#pragma once

#include <string>
#include <vector>

#include "testkit/filelist.h"

namespace e2e {

extern const std::string Disclaimer;

// `summary` (a --summary text on standard error) without its last two lines, the run's start
// time and duration, after checking their form: ISO 8601 with the offset, and seconds to the
// millisecond.
std::string WithoutTimingLines(const std::string& summary);

// The entries as key 2 orders them: by area and name as unsigned bytes, then record number.
std::vector<testkit::FileEntry> InKeyTwoOrder(std::vector<testkit::FileEntry> entries);

}  // namespace e2e
