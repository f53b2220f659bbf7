#include "platform/dos_state.h"

#include "platform/emulated_dos_handles.h"
#include "platform/host_file_lock.h"

namespace offsweep {

constinit DosState Dos;

void ResetEmulatedDos() {
  // The record holds host descriptors; they are given back before it is dropped.
  CloseDosHandles();
  UnlockHostFile();
  Dos = DosState{};
}

}  // namespace offsweep
