// The start time as a log shows it: ISO 8601 local time with the offset from UTC, the offset
// taken from the two breakdowns of one moment, across a day's and a year's turn.
#include "platform/host/host_clock.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace {

std::tm Broken(int year, int yday, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_yday = yday;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

TEST(HostClockTest, TheStartTimeCarriesItsOffsetFromUtc) {
  struct {
    const char* Title;
    std::tm Local, Utc;
    const char* Text;
  } const cases[] = {
      {"UTC", Broken(2027, 2, 1, 3, 19, 4, 5), Broken(2027, 2, 1, 3, 19, 4, 5),
       "2027-01-03T19:04:05+00:00"},
      {"east by a half hour, the next day", Broken(2027, 3, 1, 4, 0, 34, 5),
       Broken(2027, 2, 1, 3, 19, 4, 5), "2027-01-04T00:34:05+05:30"},
      {"west, the day before", Broken(2027, 2, 1, 3, 11, 4, 5), Broken(2027, 2, 1, 3, 19, 4, 5),
       "2027-01-03T11:04:05-08:00"},
      {"west, across the turn of the year", Broken(2026, 364, 12, 31, 20, 0, 0),
       Broken(2027, 0, 1, 1, 1, 0, 0), "2026-12-31T20:00:00-05:00"},
      {"east, across the turn of the year", Broken(2027, 0, 1, 1, 9, 0, 0),
       Broken(2026, 364, 12, 31, 19, 0, 0), "2027-01-01T09:00:00+14:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    EXPECT_EQ(offsweep::Iso8601Text(c.Local, c.Utc), c.Text);
  }
}

}  // namespace
