// What --help prints: the usage, every option, and the exit codes of --exit-status. Every line
// fits 80 columns.
#pragma once

#include <string_view>

namespace offsweep {

extern const std::string_view HelpText;

}  // namespace offsweep
