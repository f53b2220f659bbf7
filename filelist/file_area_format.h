// The file-area record of FILEAREA.DAT (303 bytes), record n - 1 describing area n, as far
// as the sweep reads it.
#pragma once

#include <cstddef>
#include <string_view>

namespace offsweep {

// The file's name as DOS stores it, in the parent of the store's directory.
constexpr std::string_view AreaFileStoredName = "FILEAREA.DAT";
// The name the sweep asks DOS for, relative to the store's directory (DOS finds the file
// whatever the case of its name).
constexpr std::string_view AreaFileName = "..\\Filearea.dat";

constexpr size_t FileAreaRecordLength = 303;

// AreaName: a length byte at 0; its characters may run to the end of the record.
constexpr size_t AreaNameOffset = 0;
constexpr size_t AreaNameCapacity = FileAreaRecordLength - 1;

}  // namespace offsweep
