// A tiny real-mode memory model: bytes at segment:offset exist only where something lives
// (the interrupt vector table at linear 0, a device header, the EMS page frame). Everywhere
// else reads as zero and writes are dropped.
#pragma once

#include <cstddef>
#include <cstdint>

namespace offsweep {

inline uint32_t LinearAddress(uint16_t segment, uint16_t offset) {
  return (static_cast<uint32_t>(segment) << 4) + offset;
}

// Makes `size` bytes at host address `host` appear at linear address `linear`.
// Regions must not overlap; the interrupt vector table (linear 0 to 1023) is always mapped.
void MapRealRegion(uint32_t linear, uint8_t* host, size_t size);
void UnmapRealRegion(uint32_t linear);

uint8_t ReadRealByte(uint16_t segment, uint16_t offset);
void ReadRealBytes(uint16_t segment, uint16_t offset, uint8_t* out, size_t count);
void WriteRealByte(uint16_t segment, uint16_t offset, uint8_t value);

// The host address of `count` bytes at segment:offset when they lie wholly inside one mapped
// region; nullptr otherwise.
uint8_t* RealAddress(uint16_t segment, uint16_t offset, size_t count);

}  // namespace offsweep
