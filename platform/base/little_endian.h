// Little-endian loads and stores on byte images: the files of a store, the interrupt vector
// table and the other DOS structures in real memory. All of them are read and written as bytes
// through these; no struct is ever laid over them.
#pragma once

#include <cstdint>

namespace offsweep {

inline uint16_t LoadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadLeU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// Signed 32-bit fields (record and page numbers, counts, positions); the conversion from
// the unsigned value wraps, as the file's two's-complement bytes mean.
inline int32_t LoadLe32(const uint8_t* p) { return static_cast<int32_t>(LoadLeU32(p)); }

inline void StoreLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreLeU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void StoreLe32(uint8_t* p, int32_t v) { StoreLeU32(p, static_cast<uint32_t>(v)); }

}  // namespace offsweep
