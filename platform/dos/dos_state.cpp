#include "platform/dos/dos_state.h"

#include "platform/dos/emulated_dos_handles.h"
#include "platform/dos/dos_file_lock.h"

namespace offsweep {

constinit DosState Dos;

void ResetEmulatedDos() {
  // The record holds host descriptors; they are given back before it is dropped.
  CloseDosHandles();
  UnlockHostFile();
  Dos = DosState{};
}

}  // namespace offsweep
