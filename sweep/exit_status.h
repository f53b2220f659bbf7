// The exit codes of --exit-status. Without it every run ends with 0, as the program always
// has; a usage error is 2 either way.
#pragma once

namespace offsweep {

enum class RunOutcome {
  WalkedToEnd = 0,        // the end of key 2, or an area that fell back
  EngineError = 1,        // an engine error stopped the walk early (or kept it from starting)
  ListingNotWritten = 1,  // a dry run could not write its listing to standard output
  Usage = 2,              // the command line was refused, or -C's directory could not be entered
  NotSwept = 3,           // a file missing, the store not openable, in use or of another record
                          // length, or the engine not started
  Interrupted = 4,        // SIGTERM or SIGHUP ended the walk
};

inline int ExitCodeFor(RunOutcome outcome, bool exitStatusAsked) {
  return exitStatusAsked || outcome == RunOutcome::Usage ? static_cast<int>(outcome) : 0;
}

}  // namespace offsweep
