/*
 * Turns counts, timing and journal size into label and value lines. They share Labelled, so lines
 * from separate calls still align; nothing is printed here.
 */
#include "sweep/sweep_summary.h"

#include <cstdio>

namespace offsweep {

namespace {

// The values start in one column.
constexpr size_t LabelWidth = 22;

std::string Labelled(const std::string& label, const std::string& value) {
  std::string line = label + ":";
  // Pads "Areas seen:" from 11 to 22 characters; a label with its colon longer than that would be
  // cut.
  line.resize(LabelWidth, ' ');
  return line + value;
}

}  // namespace

std::string DurationText(double seconds) {
  char text[32];
  // A negative time shows as 0.000, and 0.4123 as 0.412; the text is also used as a bare JSON
  // number, so it carries no unit.
  std::snprintf(text, sizeof text, "%.3f", seconds < 0 ? 0.0 : seconds);
  return text;
}

std::vector<std::string> SummaryLines(const WalkTally& tally, const WalkEnd& end) {
  return {
      Labelled("Entries walked", std::to_string(tally.Walked)),
      Labelled("Newly marked", std::to_string(tally.NewlyMarked)),
      Labelled("Already marked", std::to_string(tally.AlreadyMarked)),
      Labelled("Repeats passed over", std::to_string(tally.Repeats)),
      Labelled("Areas seen", std::to_string(tally.AreasSeen)),
      Labelled("Walk ended", DescribeWalkEnd(end)),
  };
}

std::vector<std::string> TimingLines(const RunTiming& timing) {
  return {
      Labelled("Started", timing.Started),
      Labelled("Duration", DurationText(timing.Seconds) + " s"),
  };
}

std::string JournalSummaryLine(uint32_t entries) {
  return Labelled("Journal entries", std::to_string(entries));
}

}  // namespace offsweep
