#include "platform/host/host_clock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace offsweep {

namespace {

constexpr int MinutesADay = 24 * 60;

// Minutes east of UTC. The two breakdowns are at most a day apart: a different year means
// the turn of the year lies between them.
int OffsetMinutes(const std::tm& local, const std::tm& utc) {
  int days = local.tm_yday - utc.tm_yday;
  if (local.tm_year != utc.tm_year) days = local.tm_year > utc.tm_year ? 1 : -1;
  return days * MinutesADay + (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
}

}  // namespace

HostInstant HostNow() {
  HostInstant now;
  now.Wall = std::time(nullptr);
  now.SteadyNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                     std::chrono::steady_clock::now().time_since_epoch())
                     .count();
  return now;
}

std::string Iso8601Text(const std::tm& local, const std::tm& utc) {
  const int offset = OffsetMinutes(local, utc);
  // An offset is below a day; the modulo keeps a damaged breakdown from widening the text.
  const int east = std::abs(offset) % MinutesADay;
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                offset < 0 ? '-' : '+', east / 60, east % 60);
  return text;
}

std::string LocalIso8601(const HostInstant& instant) {
  // The program is single-threaded: the library's shared breakdowns are copied at once.
  const std::tm* local = std::localtime(&instant.Wall);
  if (local == nullptr) return "";
  const std::tm localCopy = *local;
  const std::tm* utc = std::gmtime(&instant.Wall);
  if (utc == nullptr) return "";
  return Iso8601Text(localCopy, *utc);
}

double SecondsBetween(const HostInstant& start, const HostInstant& end) {
  return static_cast<double>(end.SteadyNs - start.SteadyNs) / 1e9;
}

}  // namespace offsweep
