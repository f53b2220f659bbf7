/*
 * Parses seconds in fixed notation and writes the output only after every check passes.
 */
#include "cli/seconds_argument.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace offsweep {

bool ReadSeconds(std::string_view text, double& seconds) {
  // A minus sign is refused here because "-0" would pass the later value < 0 test.
  if (text.empty() || text.front() == '-' || text.front() == '+') return false;
  const char* end = text.data() + text.size();
  double value = 0;
  const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  if (error != std::errc() || stop != end || !std::isfinite(value) || value < 0) return false;
  seconds = value;
  return true;
}

}  // namespace offsweep
