// What the command line asks of a run. The defaults are the program as it has always run:
// a sweep that writes, nothing on standard error, exit code 0.
#pragma once

#include <cstddef>
#include <string>

#include "sweep/held_lengths.h"

namespace offsweep {

struct RunOptions {
  bool DryRun = false;       // open the store read-only and list what a sweep would mark
  bool Summary = false;      // after a sweep, write its counts on standard error
  bool ExitStatus = false;   // exit with a code that tells how the run ended
  bool Quiet = false;        // nothing on standard output; failures still on standard error
  bool SummaryJson = false;  // at the end, the summary as one JSON object on standard error
  // --journal=FILE: what each mark replaces is appended to FILE before the mark is written.
  bool Journal = false;
  std::string JournalName;
  // Whether to wait for the store's lock instead of refusing at once, and for how long
  // (negative: as long as it takes).
  bool WaitForLock = false;
  double WaitSeconds = -1;
  // Entries whose length bytes are held before a commit, from 1 to HeldLengthLimit (outside
  // that range: the limit). The program always holds the limit; tests ask for a smaller
  // batch to reach a batch's end with a small store.
  size_t HeldLengthBatch = HeldLengthLimit;
};

}  // namespace offsweep
