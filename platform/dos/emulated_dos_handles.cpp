/*
 * Keeps the table that maps DOS handle numbers to shared OpenFile objects. Numbers below
 * FirstFileHandle bypass the table and all resolve to one device object. An open takes a number
 * from FreeDosHandle and passes it to AttachDosHandle; nothing reserves the number in between.
 * Detaching hands the object back with its host descriptor still open.
 */
#include "platform/dos/emulated_dos_handles.h"

#include <algorithm>
#include <utility>

#include "platform/dos/dos_state.h"
#include "platform/host/host_calls.h"

namespace offsweep {

namespace {

// The device is made at its first use after each reset of the emulated DOS, since a shared
// open file cannot be constant-initialised.
const std::shared_ptr<OpenFile>& StandardDevice() {
  if (Dos.StandardDevice == nullptr) {
    auto file = std::make_shared<OpenFile>();
    file->Kind = OpenKind::StandardDevice;
    file->Name = "CON";
    Dos.StandardDevice = std::move(file);
  }
  return Dos.StandardDevice;
}

}  // namespace

void SetDosHandleLimit(int limit) {
  // A limit of 3 becomes 5, which leaves FreeDosHandle nothing to give out. Lowering the limit
  // closes nothing: lookups test the table size, so higher handles keep working.
  Dos.Handles.Limit = std::clamp(limit, static_cast<int>(FirstFileHandle), MaxHandleLimit);
}

int OpenDosHandleCount() {
  return static_cast<int>(std::count_if(Dos.Handles.Files.begin(), Dos.Handles.Files.end(),
                                        [](const auto& file) { return file != nullptr; }));
}

std::shared_ptr<OpenFile> LookupDosHandle(uint16_t handle) {
  if (handle < FirstFileHandle) return StandardDevice();
  if (handle >= Dos.Handles.Files.size()) return nullptr;
  return Dos.Handles.Files[handle];
}

OpenFile* FindDosHandle(uint16_t handle) {
  if (handle < FirstFileHandle) return StandardDevice().get();
  if (handle >= Dos.Handles.Files.size()) return nullptr;
  return Dos.Handles.Files[handle].get();
}

uint16_t FreeDosHandle() {
  for (int handle = FirstFileHandle; handle < Dos.Handles.Limit; ++handle) {
    if (Dos.Handles.Files[static_cast<size_t>(handle)] == nullptr)
      return static_cast<uint16_t>(handle);
  }
  return NoDosHandle;
}

void AttachDosHandle(uint16_t handle, const std::shared_ptr<OpenFile>& file) {
  Dos.Handles.Files.at(handle) = file;
  // Counts table entries only, unlike the shared_ptr use count, which also includes shares held by
  // callers.
  ++file->Handles;
}

std::shared_ptr<OpenFile> DetachDosHandle(uint16_t handle) {
  if (handle < FirstFileHandle || handle >= Dos.Handles.Files.size()) return nullptr;
  std::shared_ptr<OpenFile> file = std::move(Dos.Handles.Files[handle]);
  Dos.Handles.Files[handle] = nullptr;
  if (file != nullptr) --file->Handles;
  return file;
}

void CloseDosHandles() {
  for (const auto& file : Dos.Handles.Files) {
    if (file != nullptr && file->Fd >= 0) {
      SystemClose(file->Fd);
      // Duplicates share this object: if handles 5 and 6 both refer to it, the -1 stops the pass
      // over 6 from closing the descriptor again.
      file->Fd = -1;
    }
  }
}

}  // namespace offsweep
