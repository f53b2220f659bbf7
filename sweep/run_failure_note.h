// The line on standard error for a run that did not sweep, or stopped early, so that a run
// from cron or a script whose standard output is thrown away still says what happened:
//   offsweep: /bbs/STORE: ALLFILES.IX not found (looked for /bbs/STORE/ALLFILES.IX)
// The screen's own messages are written as they always were; this line comes beside them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace offsweep {

// The store's directory (the emulated DOS's current directory) as an absolute host path.
std::string StoreDirectoryShown();

// The host path that a DOS name relative to the store's directory stands for
// ("..\FILEAREA.DAT" in /bbs/STORE is /bbs/FILEAREA.DAT).
std::string HostPathShown(std::string_view dosName);

// "engine error 10070 (the file ends early)".
std::string EngineErrorText(uint16_t code);

// Why a required file is not there, with the path looked at, and for FILEAREA.DAT a hint when
// the run was started one directory too high.
std::string MissingFileReason(std::string_view dosName);

// Notes "offsweep: " + the store's directory + ": " + `what` for standard error.
void NoteRunFailure(std::string_view what);

}  // namespace offsweep
