// The interrupt 21h function numbers (AH) that the program uses, named once for every caller.
#pragma once

#include <cstdint>

namespace offsweep {

constexpr uint8_t DosSetVector = 0x25;
constexpr uint8_t DosGetVersion = 0x30;
constexpr uint8_t DosGetVector = 0x35;
constexpr uint8_t DosCreate = 0x3C;
constexpr uint8_t DosOpen = 0x3D;
constexpr uint8_t DosClose = 0x3E;
constexpr uint8_t DosRead = 0x3F;
constexpr uint8_t DosWrite = 0x40;
constexpr uint8_t DosDelete = 0x41;
constexpr uint8_t DosSeek = 0x42;
constexpr uint8_t DosAttributes = 0x43;
constexpr uint8_t DosDuplicate = 0x45;
constexpr uint8_t DosCommit = 0x68;

}  // namespace offsweep
