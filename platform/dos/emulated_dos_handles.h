// The handle table of the emulated DOS: handles 0 to 4 are the standard devices, files and
// devices opened by name get the lowest free number from 5 below the handle limit. Handles
// made by duplication share one OpenFile, and with it the kept position.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dos/dos_codes.h"

namespace offsweep {

constexpr uint16_t FirstFileHandle = 5;
constexpr uint16_t NoDosHandle = 0xFFFF;

enum class OpenKind : uint8_t {
  StandardDevice,  // handles 0 to 4 and their duplicates
  Device,          // a device opened by name
  File,            // a host file
};

struct OpenFile {
  OpenKind Kind = OpenKind::File;
  int Fd = -1;  // host descriptor of a File
  uint8_t Access = AccessReadWrite;
  int64_t Position = 0;  // kept by the emulation; the host descriptor has none
  std::string Name;      // the name the file was opened by
  int Handles = 0;       // handles that refer to this open file
};

// The open file behind `handle`, or nullptr when the handle is not open.
std::shared_ptr<OpenFile> LookupDosHandle(uint16_t handle);
// The same without taking a share: for a call that only uses the file while it runs (the
// table keeps it alive), so that a transfer does no reference counting.
OpenFile* FindDosHandle(uint16_t handle);

// The lowest free handle from 5 below the limit, or NoDosHandle when the table is full.
uint16_t FreeDosHandle();

// Makes `handle` (from FreeDosHandle) refer to `file`.
void AttachDosHandle(uint16_t handle, const std::shared_ptr<OpenFile>& file);

// Frees `handle` (5 or above) and returns the open file it referred to.
std::shared_ptr<OpenFile> DetachDosHandle(uint16_t handle);

// Closes the host descriptor of every open file in the table, leaving the entries in place
// for ResetEmulatedDos to drop.
void CloseDosHandles();

}  // namespace offsweep
