// A number of seconds on a command line, as flock -w takes it (--wait=30, --wait=0.5).
#pragma once

#include <string_view>

namespace offsweep {

// True, with `seconds` set, for a decimal number that is not negative and finite (fractions
// allowed, no sign); false for anything else.
bool ReadSeconds(std::string_view text, double& seconds);

}  // namespace offsweep
