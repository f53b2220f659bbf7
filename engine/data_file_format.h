// The data file's layout. Slot 0 holds the 21-byte header; record n lies in slot n, at
// n * RecordLength. A free slot begins with the 4-byte link to the next free one.
#pragma once

#include <cstdint>

namespace offsweep {

constexpr int32_t DataHeaderLength = 21;
// The most keys a store can have (the key count field).
constexpr int MaxKeys = 10;
// Header fields, little-endian 32-bit unless said otherwise.
constexpr int DataFreeHeadAt = 0;
constexpr int DataFreeCountAt = 4;
constexpr int DataAllocatedCountAt = 8;
constexpr int DataRecordLengthAt = 12;
constexpr int DataKeyCountAt = 16;      // written as 32 bits, read as its low byte
constexpr int DataIndexInvalidAt = 20;  // one byte

// Slot 0 must hold the whole header, so no record is shorter.
constexpr int32_t MinimumRecordLength = DataHeaderLength;
// The link at the start of a free slot (of the data file or of a key's pages).
constexpr int32_t FreeLinkLength = 4;

}  // namespace offsweep
