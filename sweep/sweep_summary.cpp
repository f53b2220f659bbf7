#include "sweep/sweep_summary.h"

namespace offsweep {

namespace {

// The values start in one column.
constexpr size_t LabelWidth = 22;

std::string Labelled(const std::string& label, const std::string& value) {
  std::string line = label + ":";
  line.resize(LabelWidth, ' ');
  return line + value;
}

}  // namespace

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

std::string JournalSummaryLine(uint32_t entries) {
  return Labelled("Journal entries", std::to_string(entries));
}

}  // namespace offsweep
