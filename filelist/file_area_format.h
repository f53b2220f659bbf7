// The file-area record of FILEAREA.DAT (303 bytes), record n - 1 describing area n, as far
// as the sweep reads it.
#pragma once

#include <cstddef>

namespace offsweep {

constexpr size_t FileAreaRecordLength = 303;

// AreaName: a length byte at 0; its characters may run to the end of the record.
constexpr size_t AreaNameOffset = 0;
constexpr size_t AreaNameCapacity = FileAreaRecordLength - 1;

}  // namespace offsweep
