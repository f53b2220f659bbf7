// `offsweep-store check`: the verifier's findings, one line each with its place, then a
// summary.
#pragma once

#include <string>

#include "engine/verifier/verify_store.h"
#include "tools/command_line.h"

namespace offsweep {

// "ALLFILES.IX key 2 page 14 item 3: problem: ..." for a finding in the files named by the
// report.
std::string FindingLine(const VerifyReport& report, const VerifyFinding& finding);
// "summary: 2 problems, 1 note; 3000 records allocated, 12 free; 2 keys; save file none".
std::string SummaryLine(const VerifyReport& report);

// Runs the check of the store in line.Dir and of ../FILEAREA.DAT. Exit status 0 (clean), 1
// (problems), 3 (the store cannot be read: a file missing or unreadable, or the output not
// written), 4 (a sweep holds the store); messages for people go to standard error.
int RunCheck(const StoreCommandLine& line);

}  // namespace offsweep
