// The pace of repaints: changes are shown at once when the screen has been quiet, and at most
// once per interval while they come fast.
#include <gtest/gtest.h>

#include "platform/screen/terminal_pacing.h"

using namespace offsweep;

namespace {

constexpr int64_t Ms = 1'000'000;

TEST(RepaintPacing, FastChangesAreFoldedIntoOneRepaintPerInterval) {
  struct Step {
    int64_t NowNs;
    bool PaintDue;
  };
  // The caller repaints whenever a paint is due.
  const Step steps[] = {
      {1000 * Ms, true},  // the first change is shown at once
      {1000 * Ms + 1, false},
      {1010 * Ms, false},
      {1000 * Ms + RepaintIntervalNs - 1, false},
      {1000 * Ms + RepaintIntervalNs, true},
      {1040 * Ms, false},
      {5000 * Ms, true},  // after a quiet spell, at once again
  };
  RepaintPacer pacer;
  for (const Step& step : steps) {
    EXPECT_EQ(NoteScreenChange(pacer, step.NowNs), step.PaintDue) << step.NowNs;
    EXPECT_TRUE(pacer.Dirty);
    if (step.PaintDue) {
      NoteRepaint(pacer, step.NowNs);
      EXPECT_FALSE(pacer.Dirty);
    }
  }
}

}  // namespace
