#include "platform/machine/real_memory.h"

#include <cstring>
#include <vector>

#include "platform/machine/machine_state.h"

namespace offsweep {

constinit MachineState Machine;

namespace {

bool Overlaps(uint64_t firstStart, uint64_t firstSize, uint64_t secondStart, uint64_t secondSize) {
  return firstStart < secondStart + secondSize && secondStart < firstStart + firstSize;
}

// The host byte behind one linear address, or nullptr when nothing lives there.
uint8_t* HostByte(uint32_t linear) {
  if (linear < VectorTableSize) return &Machine.VectorTableBytes[linear];
  for (const RealRegion& region : Machine.MappedRegions) {
    if (linear >= region.Linear && linear - region.Linear < region.Size) {
      return region.Host + (linear - region.Linear);
    }
  }
  return nullptr;
}

// Real mode wraps the offset inside its 64 KB segment.
uint32_t LinearOfByte(uint16_t segment, uint16_t offset, size_t index) {
  return LinearAddress(segment, static_cast<uint16_t>(offset + index));
}

}  // namespace

void MapRealRegion(uint32_t linear, uint8_t* host, size_t size) {
  if (host == nullptr || size == 0) return;
  // The vector table cannot be covered; a region that would overlap it is refused.
  if (Overlaps(linear, size, 0, VectorTableSize)) return;
  // A new mapping replaces whatever it overlaps (a manager that is installed again maps its
  // regions again at the same places).
  std::erase_if(Machine.MappedRegions, [&](const RealRegion& region) {
    return Overlaps(linear, size, region.Linear, region.Size);
  });
  Machine.MappedRegions.push_back(RealRegion{linear, host, size});
}

void UnmapRealRegion(uint32_t linear) {
  std::erase_if(Machine.MappedRegions,
                [&](const RealRegion& region) { return region.Linear == linear; });
}

uint8_t ReadRealByte(uint16_t segment, uint16_t offset) {
  const uint8_t* byte = HostByte(LinearAddress(segment, offset));
  return byte == nullptr ? 0 : *byte;
}

void ReadRealBytes(uint16_t segment, uint16_t offset, uint8_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* byte = HostByte(LinearOfByte(segment, offset, i));
    out[i] = byte == nullptr ? 0 : *byte;
  }
}

void WriteRealByte(uint16_t segment, uint16_t offset, uint8_t value) {
  uint8_t* byte = HostByte(LinearAddress(segment, offset));
  if (byte != nullptr) *byte = value;
}

uint8_t* RealAddress(uint16_t segment, uint16_t offset, size_t count) {
  // Bytes that wrap round the end of the segment are not contiguous in real mode.
  if (count == 0 || static_cast<size_t>(offset) + count > 0x10000) return nullptr;
  const uint32_t linear = LinearAddress(segment, offset);
  if (linear + count <= VectorTableSize) return &Machine.VectorTableBytes[linear];
  for (const RealRegion& region : Machine.MappedRegions) {
    if (linear >= region.Linear && linear - region.Linear < region.Size &&
        count <= region.Size - (linear - region.Linear)) {
      return region.Host + (linear - region.Linear);
    }
  }
  return nullptr;
}

}  // namespace offsweep
