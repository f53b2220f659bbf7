// What every command of the store tool needs before it reads a store: the run time, the DOS
// service table, the EMS heap and the engine started, the emulated DOS looking at the store's
// directory, and the store opened for reading only.
#pragma once

#include <string>
#include <string_view>

#include "engine/engine.h"
#include "sweep/file_list_format.h"

namespace offsweep {

// The base name under which the host keeps its file list.
constexpr const char* StoreBaseName = "ALLFILES";

// Starts every part the engine needs and points the emulated DOS at `dir`. False with a
// message (for standard error) when `dir` is no directory or the engine cannot start.
bool StartStoreSession(const std::string& dir, std::string& error);

// Opens ALLFILES for reading only (access 0: nothing can be written, nothing is written at
// close). On failure nullptr and a message; a pending save file is refused with a message
// that says how to repair it.
StoreHandle OpenStoreForReading(std::string& error);

// Opens the store as OpenStoreForReading does and also refuses one whose records are not
// file-list entries.
StoreHandle OpenFileListForReading(std::string& error);

// StartStoreSession in `dir`, then OpenFileListForReading; on failure the message goes to
// standard error under `command` and the result is nullptr.
StoreHandle OpenFileListIn(const std::string& dir, std::string_view command);

}  // namespace offsweep
