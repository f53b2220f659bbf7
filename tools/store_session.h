// What every command of the store tool needs before it reads a store: the run time, the DOS
// service table, the EMS heap and the engine started, the emulated DOS looking at the store's
// directory, and the store opened for reading only.
#pragma once

#include <string>
#include <string_view>

#include "engine/engine.h"
#include "filelist/file_list_format.h"
#include "platform/dos/dos_file_lock.h"

namespace offsweep {

// The exit statuses that every command shares with the sweep: a store that cannot be read at
// all (a file missing, refused by the host, in use by a sweep after --wait's time, or a save
// file the store cannot be read past) is 3, as a sweep that does not start is.
constexpr int ExitUnreadable = 3;

enum class SessionStart { Started, Failed, InUse };

// Starts every part the engine needs, points the emulated DOS at `dir` and takes the store's
// lock shared, as a dry run does, so that no command reads a store that a sweep is writing
// (waiting as `wait` allows). Failed, with a message for standard error, when `dir` is no
// directory or the engine cannot start; InUse, with a message, when a sweep holds the lock.
// With `alone` the lock is taken as a sweep takes it, held by this run alone.
SessionStart StartStoreSession(const std::string& dir, const HostLockWait& wait, std::string& error,
                               bool alone = false);

// How long the command line asks to wait for the lock.
HostLockWait LockWaitOf(bool wait, double seconds);

// Why the host keeps the store's data or index file from being read, as "ALLFILES.IX: permission
// denied"; "" when it keeps neither.
std::string StoreFileRefusal();

// Opens ALLFILES for reading only (access 0: nothing can be written, nothing is written at
// close). On failure nullptr and a message; a pending save file is refused with a message
// that says how to repair it.
StoreHandle OpenStoreForReading(std::string& error);

// Opens the store as OpenStoreForReading does and also refuses one whose records are not
// file-list entries.
StoreHandle OpenFileListForReading(std::string& error);

// StartStoreSession in `dir`, then OpenFileListForReading; on failure the message goes to
// standard error under `command`, the result is nullptr and `exitCode` is ExitUnreadable.
StoreHandle OpenFileListIn(const std::string& dir, const HostLockWait& wait,
                           std::string_view command, int& exitCode);

}  // namespace offsweep
