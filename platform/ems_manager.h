// An emulated LIM EMS expanded-memory manager for hosts that have none: interrupt 67h
// functions 40h to 48h through the emulated vector table, a device header named EMMXXXX0 that
// the 67h vector points to, the device name opening through the emulated DOS, 16 KB logical
// pages behind a 64 KB page frame in the real-mode memory model, and per-function fault
// injection. The shipped program installs none; tests install it.
#pragma once

#include <cstdint>

struct EmsManagerSettings {
  uint16_t TotalPages = 64;
  uint16_t FreePages = 64;
  uint8_t Version = 0x40;           // BCD
  uint16_t FrameSegment = 0xE000;   // the page frame's segment
  uint16_t DriverSegment = 0xC800;  // segment of the device header the 67h vector points to
  char DeviceName[9] = "EMMXXXX0";  // the name in the device header
  bool OpenableByName = true;       // the device opens through the emulated DOS by its name
  bool HookVector = true;           // the 67h vector points at the driver
};

void InstallEmsManager(const EmsManagerSettings& settings);
// Removes the manager: the 67h vector, the device and the page frame disappear; all pages are
// forgotten.
void RemoveEmsManager();
bool EmsManagerInstalled();

// Makes the n-th call (1 = the next one) of `function` (AH, 40h to 48h) answer `status`.
void ArmEmsFault(uint8_t function, uint32_t atCall, uint8_t status);
void DisarmEmsFaults();
uint32_t EmsFunctionCallCount(uint8_t function);
// Handles allocated and not released.
int EmsOpenHandleCount();
