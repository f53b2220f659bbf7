// The program's run, from the screen set-up to the disclaimer: the checks for its three
// files, the engine start, the store open, the walk along key 2 and the shut-down.
#pragma once

#include <cstdint>
#include <string_view>

// How many times in a row the store open is tried before the run gives up.
constexpr int OpenAttempts = 5;

// The heap the page buffer must leave free: 10000 bytes, or all but 200000 bytes of a free
// heap above 210000 bytes, so that the page buffer takes at most about 200000 bytes.
int32_t ComputeHeapReserve(uint32_t freeBytes);

// Whether DOS reports attributes for `name` (function 43h through the service table); a
// directory or a hidden or system file counts as existing.
bool FileExists(std::string_view name);

// Opens the store ALLFILES into FileList, trying up to OpenAttempts times in a row with no
// pause. Returns true when it is open; on false nothing is open and LastResult holds the
// last attempt's code.
bool OpenFileList();

// Walks key 2 from the rewound cursor, one entry at a time. Returns 0 when the walk ended
// normally (end of the key, the area number went down, or a stop was requested), else the
// engine code that ended it.
uint16_t WalkFileList();

// The whole run; ends in Halt(0) on every path (the messages and disclaimer written first).
[[noreturn]] void RunProgram();
