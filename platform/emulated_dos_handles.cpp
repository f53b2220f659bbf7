/*
 * Maps DOS handle numbers to shared open-file records. Lookups below FirstFileHandle all give one
 * shared console device; from there up, a null slot is a free handle. Attaching and detaching
 * adjust the record's Handles count along with the slot.
 */
#include "platform/emulated_dos_handles.h"

#include <unistd.h>

#include <algorithm>

#include "platform/dos_state.h"

namespace offsweep {

namespace {

constexpr int& HandleLimit = Dos.Handles.Limit;
constexpr auto& HandleTable = Dos.Handles.Files;

// Out of line: file transfers never need it.
[[gnu::noinline]] const std::shared_ptr<OpenFile>& StandardDevice() {
  static const std::shared_ptr<OpenFile> device = [] {
    auto file = std::make_shared<OpenFile>();
    file->Kind = OpenKind::StandardDevice;
    file->Name = "CON";
    return file;
  }();
  return device;
}

}  // namespace

void SetDosHandleLimit(int limit) {
  // Lowering the limit closes nothing: handles already open above it are still found, and only the
  // search for a free one stops at it.
  HandleLimit = std::clamp(limit, static_cast<int>(FirstFileHandle), MaxHandleLimit);
}

int OpenDosHandleCount() {
  return static_cast<int>(std::count_if(HandleTable.begin(), HandleTable.end(),
                                        [](const auto& file) { return file != nullptr; }));
}

std::shared_ptr<OpenFile> LookupDosHandle(uint16_t handle) {
  if (handle < FirstFileHandle) return StandardDevice();
  if (handle >= HandleTable.size()) return nullptr;
  return HandleTable[handle];
}

OpenFile* FindDosHandle(uint16_t handle) {
  if (handle < FirstFileHandle) return StandardDevice().get();
  if (handle >= HandleTable.size()) return nullptr;
  return HandleTable[handle].get();
}

uint16_t FreeDosHandle() {
  for (int handle = FirstFileHandle; handle < HandleLimit; ++handle) {
    if (HandleTable[static_cast<size_t>(handle)] == nullptr) return static_cast<uint16_t>(handle);
  }
  return NoDosHandle;
}

void AttachDosHandle(uint16_t handle, const std::shared_ptr<OpenFile>& file) {
  // The slot must be free, since a file already there would be replaced without its count going
  // down.
  HandleTable.at(handle) = file;
  ++file->Handles;
}

std::shared_ptr<OpenFile> DetachDosHandle(uint16_t handle) {
  if (handle < FirstFileHandle || handle >= HandleTable.size()) return nullptr;
  std::shared_ptr<OpenFile> file = std::move(HandleTable[handle]);
  HandleTable[handle] = nullptr;
  // The descriptor stays open here; the caller gets the record with its count already lowered.
  if (file != nullptr) --file->Handles;
  return file;
}

void CloseDosHandles() {
  for (const auto& file : HandleTable) {
    if (file != nullptr && file->Fd >= 0) {
      close(file->Fd);
      // Two slots can share one record: the -1 keeps the second from closing the same descriptor
      // again.
      file->Fd = -1;
    }
  }
}

}  // namespace offsweep
