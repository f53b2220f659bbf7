// The LIM EMS interface (interrupt 67h) that the EMS driver interface calls and the emulated
// manager answers, named once for both: the interrupt, the device that shows a manager is
// there, the function numbers (AH) and the status of success.
#pragma once

#include <cstddef>
#include <cstdint>

namespace offsweep {

constexpr uint8_t EmsInterrupt = 0x67;
// The manager's device name, eight bytes at offset 0Ah of its device header.
constexpr char EmsDeviceName[] = "EMMXXXX0";
constexpr size_t EmsDeviceNameOffset = 0x0A;
constexpr size_t EmsDeviceNameLength = 8;

constexpr uint8_t EmsFunctionStatus = 0x40;
constexpr uint8_t EmsFunctionPageFrame = 0x41;
constexpr uint8_t EmsFunctionPageCounts = 0x42;
constexpr uint8_t EmsFunctionAllocate = 0x43;
constexpr uint8_t EmsFunctionMapPage = 0x44;
constexpr uint8_t EmsFunctionRelease = 0x45;
constexpr uint8_t EmsFunctionVersion = 0x46;
constexpr uint8_t EmsFunctionSaveMap = 0x47;
constexpr uint8_t EmsFunctionRestoreMap = 0x48;

// AH after a call that succeeded.
constexpr uint8_t EmsStatusOk = 0x00;

}  // namespace offsweep
