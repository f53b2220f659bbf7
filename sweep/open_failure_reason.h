// Why the store did not open, in a person's words, for the line on standard error that
// follows "Files could not be opened. Program aborting. ": the file, then the reason (the
// host's refusal, a header field out of range with its value, the index marked invalid, an
// empty data file, a save file waiting to be replayed).
#pragma once

#include <cstdint>
#include <string>

#include "engine/engine.h"

namespace offsweep {

// `code` is the last attempt's Outcome.LastResult and `failure` its LastOpenFailure; `readOnly`
// says whether the store was opened for reading only. Looks at the files on the host, changes
// nothing.
std::string OpenFailureReason(uint16_t code, const OpenFailure& failure, bool readOnly);

}  // namespace offsweep
