// An emulated LIM EMS expanded-memory manager for hosts that have none: interrupt 67h
// functions 40h to 48h through the emulated vector table, a device header named EMMXXXX0 that
// the 67h vector points to, the device name opening through the emulated DOS, 16 KB logical
// pages behind a 64 KB page frame in the real-mode memory model, and per-function fault
// injection. The shipped program installs none; tests install it.
//
// The page frame is a host buffer mapped into real memory at FrameSegment:0. Each logical
// page has its own 16 KB host buffer; mapping a page copies its bytes into the physical
// page's window, and at every call the manager first takes what was written through the
// windows back into the pages (and shows the result in every window of the same page), so a
// page's bytes survive every later map, save and restore and two views of a page never
// diverge.
#pragma once

#include <cstdint>

namespace offsweep {

struct EmsManagerSettings {
  uint16_t TotalPages = 64;
  uint16_t FreePages = 64;          // at most TotalPages; the rest belong to other programs
  uint8_t Version = 0x40;           // BCD
  uint16_t FrameSegment = 0xE000;   // the page frame's segment
  uint16_t DriverSegment = 0xC800;  // segment of the device header the 67h vector points to
  char DeviceName[9] = "EMMXXXX0";  // the name in the device header
  bool OpenableByName = true;       // the device opens through the emulated DOS by its name
  // The 67h vector points at the driver. When false the vector's far pointer is 0000:0000,
  // while its host handler still answers, so that detection by name can find a working
  // manager.
  bool HookVector = true;
  uint16_t HandleLimit = 255;  // handles the manager can hand out (numbers 1 up)
};

// Installs the manager (an installed one is removed first). Status codes are LIM's: 0x83
// bad handle, 0x84 unknown function, 0x85 no handle left, 0x86 a mapping is saved under the
// handle, 0x87 more pages than the manager has, 0x88 more pages than are free, 0x89 zero
// pages asked for, 0x8A logical page out of range, 0x8B bad physical page, 0x8D a mapping is
// saved already, 0x8E no mapping saved.
void InstallEmsManager(const EmsManagerSettings& settings);
// Removes the manager: the 67h vector is put back as it was before the install, the device
// and the page frame disappear; all pages, armed faults and call counts are forgotten.
void RemoveEmsManager();
bool EmsManagerInstalled();

// Makes the n-th call (1 = the next one) of `function` (AH, 40h to 48h) answer `status`;
// the faulted call changes nothing. Several faults may be armed at once.
void ArmEmsFault(uint8_t function, uint32_t atCall, uint8_t status);
void DisarmEmsFaults();
// Calls of `function` since the install (faulted ones included).
uint32_t EmsFunctionCallCount(uint8_t function);
// Handles allocated and not released.
int EmsOpenHandleCount();

// What the manager shows in a physical page (0 to 3) now.
struct EmsPhysicalPage {
  bool Mapped = false;
  uint16_t Handle = 0;
  uint16_t LogicalPage = 0;
};
EmsPhysicalPage EmsMappedPage(int physicalPage);
// Whether a mapping is held in the save area of `handle`.
bool EmsSavedMapPresent(uint16_t handle);
// Copies the 16384 bytes of a logical page (as written through the windows so far) into
// `out`; false when the handle or page does not exist.
bool ReadEmsPage(uint16_t handle, uint16_t logicalPage, uint8_t* out);

}  // namespace offsweep
