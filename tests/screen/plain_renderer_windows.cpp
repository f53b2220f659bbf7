// The plain renderer's behaviour that rests on POSIX processes and signals, where Windows
// has neither.
#include <gtest/gtest.h>

#include "testkit/forked_runs.h"
#include "tests/screen/plain_renderer_fixture.h"

namespace {

TEST_F(PlainRendererTest, HaltDeliversBufferedTextBeforeTheProcessEnds) {
  GTEST_SKIP() << testkit::ForkUnavailableReason();
}

TEST_F(PlainRendererTest, CheckBreakOffIgnoresInterruptUntilSwitchedOn) {
  GTEST_SKIP() << "the keyboard's interrupt is a console control event on Windows, whose "
                  "handling a process cannot read back";
}

}  // namespace
