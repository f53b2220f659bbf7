// The file-list record of the store ALLFILES (2339 bytes), as far as the sweep reads or
// writes it. Every byte not named here belongs to the host's other programs and is carried
// through unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace offsweep {

// The store's name, and its files' names as DOS stores them, in the store's directory.
constexpr std::string_view StoreBaseName = "ALLFILES";
constexpr std::string_view DataFileName = "ALLFILES.DAT";
constexpr std::string_view IndexFileName = "ALLFILES.IX";
constexpr std::string_view SaveFileName = "ALLFILES.DIA";

constexpr size_t FileListRecordLength = 2339;

// The key that a sweep walks: key 2, in order of area and then of name.
constexpr uint16_t SweptKey = 2;

// FileName: a length byte at 8, characters up to offset 73.
constexpr size_t FileNameOffset = 8;
constexpr size_t FileNameCapacity = 65;
// Description: a length byte at 74 and 60 characters (75 to 134).
constexpr size_t DescriptionOffset = 74;
constexpr size_t DescriptionCapacity = 60;
constexpr size_t DescriptionFieldLength = 1 + DescriptionCapacity;
// Flags and the area number: little-endian 16 bits each.
constexpr size_t FlagsOffset = 137;
constexpr size_t AreaNumberOffset = 143;

constexpr uint16_t OfflineBit = 0x40;

// The bytes of an entry that the sweep reads: those up to the end of its area number. The
// other 2,194 are never looked at, so they are not read either.
constexpr size_t EntryReadLength = AreaNumberOffset + 2;

}  // namespace offsweep
