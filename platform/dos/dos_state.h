// The emulated DOS's state: one plain record with one instance for the program. Only the
// emulated DOS and its help beside it (read-ahead help, the file lock) change it.
// ResetEmulatedDos puts all of it back by assigning a fresh record, once it has given back
// what the record holds outside the process (host descriptors). Every use names the owner:
// Dos.Handles, Dos.Faults.Armed.
//
// The record is constant-initialised: its start value is in place before any code runs (a DOS
// call made while other files' statics are initialised finds the defaults), and each field
// has a fixed address, so a transfer reaches the handle table, the counters and the host-call
// switch as it would reach a variable of its own.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/emulated_dos.h"
#include "platform/dos/emulated_dos_handles.h"
#include "platform/dos/host_read_ahead.h"
#include "platform/host/host_calls.h"

namespace offsweep {

constexpr int DefaultHandleLimit = 20;
constexpr int MaxHandleLimit = 255;

struct DosHandleTable {
  int Limit = DefaultHandleLimit;
  // Indexed by handle, room for every handle below the largest limit, so that a lookup is one
  // index; entries 0 to 4 stay empty (the standard devices are not in the table).
  std::array<std::shared_ptr<OpenFile>, MaxHandleLimit> Files;
};

// The armed fault and the call trace.
struct DosFaultState {
  DosFault Armed;
  uint64_t MatchingCalls = 0;  // calls that counted against Armed so far
  bool Fired = false;
  bool Tracing = false;
  std::vector<DosTraceEntry> Trace;
};

// The switches that tests set on the read-ahead help (host_read_ahead.h).
struct HostReadAheadSwitches {
  HostCacheAnswer CacheAnswer = HostCacheAnswer::Ask;
  HostFileReading FileReading = HostFileReading::OnCaller;
  bool Tracing = false;
  std::vector<HostHint> Trace;
};

struct DosState {
  // What every call reads first. CallsWatched is true while a fault is armed or the trace is
  // on: only then does a call need the fault and trace steps; while it is false a call goes
  // straight to its function.
  bool CallsWatched = false;
  bool HostCallsReplaced = false;
  DosCallCounts Counts;
  HostCallTable HostCalls = SystemCallTable;
  DosHandleTable Handles;
  // The open file behind handles 0 to 4 (CON), made at its first use.
  std::shared_ptr<OpenFile> StandardDevice;
  DosFaultState Faults;
  uint8_t VersionMajor = 5;
  uint8_t VersionMinor = 0;
  // Where relative names are resolved (empty: the host's current directory).
  // Kept as characters, not a std::string: clang with GCC's standard library cannot
  // constant-initialise a std::string, and the record must be with every compiler.
  std::vector<char> CurrentDirectory;
  std::vector<std::string> PresentDevices;  // devices that open by name, upper case
  HostReadAheadSwitches ReadAhead;
  // The descriptor that carries the file lock (dos_file_lock.h), -1 while none is held.
  int HostLockFd = -1;
};
extern DosState Dos;

inline std::string_view DosCurrentDirectory() {
  return {Dos.CurrentDirectory.data(), Dos.CurrentDirectory.size()};
}

}  // namespace offsweep
