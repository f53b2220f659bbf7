#include "platform/dos_state.h"

#include "platform/emulated_dos_handles.h"
#include "platform/host_file_lock.h"

namespace offsweep {

// Constant-initialised where the standard library's std::string allows it (GCC's does; clang
// with the same library does not, so no constinit): nothing reads the record before main.
DosState Dos;

void ResetEmulatedDos() {
  // The record holds host descriptors; they are given back before it is dropped.
  CloseDosHandles();
  UnlockHostFile();
  Dos = DosState{};
}

}  // namespace offsweep
