// The program's run, from the screen set-up to the disclaimer: the checks for its three
// files, the engine start, the store open, the walk along key 2 and the shut-down.
#pragma once

#include <cstdint>
#include <string_view>

#include "sweep/run_options.h"
#include "sweep/walk_end.h"

namespace offsweep {

// How many times in a row the store open is tried before the run gives up.
constexpr int OpenAttempts = 5;

// The heap the page buffer must leave free: 10000 bytes, or all but 200000 bytes of a free
// heap above 210000 bytes, so that the page buffer takes at most about 200000 bytes.
int32_t ComputeHeapReserve(uint32_t freeBytes);

// Whether DOS reports attributes for `name` (function 43h through the service table); a
// directory or a hidden or system file counts as existing.
bool FileExists(std::string_view name);

// Opens the store ALLFILES into FileList (read-only in a dry run), trying up to OpenAttempts
// times in a row with no pause. Returns true when it is open; on false nothing is open and
// LastResult holds the last attempt's code.
bool OpenFileList();

// Walks key 2 from the rewound cursor, one entry at a time, and says how the walk ended: at
// the end of the key, after an entry whose area number went down, on an engine failure, or
// after the entry in hand when SIGTERM or SIGHUP asked for a stop.
WalkEnd WalkFileList();

// The whole run; ends in Halt on every path (the messages and disclaimer written first), with
// exit code 0 unless `options` asks for --exit-status codes. A dry run opens the store and the
// area file read-only, writes no entry back, and lists on the text output (always plain) the
// entries a sweep would newly mark, then the summary.
[[noreturn]] void RunProgram(const RunOptions& options = {});

}  // namespace offsweep
