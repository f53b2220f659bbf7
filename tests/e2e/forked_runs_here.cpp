// Every test here runs the program in a child process: where that cannot be, all are skipped
// with the reason.
#include <gtest/gtest.h>

#include "testkit/forked_runs.h"

namespace {

class ForkedRuns : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string reason = testkit::ForkUnavailableReason();
    if (!reason.empty()) GTEST_SKIP() << reason;
  }
};

[[maybe_unused]] ::testing::Environment* const Registered =
    ::testing::AddGlobalTestEnvironment(new ForkedRuns);

}  // namespace
