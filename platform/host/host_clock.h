// The host's wall clock and a clock for durations, for the times a log shows: when a run
// started, as ISO 8601 local time with its offset from UTC, and how long it took.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace offsweep {

struct HostInstant {
  std::time_t Wall = 0;  // seconds since the epoch
  int64_t SteadyNs = 0;  // a monotonic clock, for the time between two instants
};

HostInstant HostNow();

// "2027-01-03T19:04:05+01:00": `local` and `utc` are the same moment broken down in local
// time and in UTC; their difference is the offset (whole minutes).
std::string Iso8601Text(const std::tm& local, const std::tm& utc);
// The wall time of `instant` as Iso8601Text gives it, in the host's time zone.
std::string LocalIso8601(const HostInstant& instant);
// The seconds from `start` to `end`.
double SecondsBetween(const HostInstant& start, const HostInstant& end);

}  // namespace offsweep
