#include "testkit/forked_runs.h"

namespace testkit {

std::string ForkUnavailableReason() {
#ifdef OFFSWEEP_TEST_EMULATOR
  return std::string("the tests run under ") + OFFSWEEP_TEST_EMULATOR +
         ", whose forked children never run on; the cross test script runs the program's own "
         "tests from a native build against this build's programs";
#else
  return {};
#endif
}

std::string ThreadUnavailableReason() {
#ifdef OFFSWEEP_TEST_EMULATOR
  return std::string("the tests run under ") + OFFSWEEP_TEST_EMULATOR +
         ", where a new thread never starts running";
#else
  return {};
#endif
}

}  // namespace testkit
