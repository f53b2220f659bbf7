// The sweep's access to the host's two records, the file-list record of the store ALLFILES
// and the file-area record of FILEAREA.DAT. Field access is bounds-checked: a length byte
// that claims more than its field holds is cut to the field, so damaged records never lead
// outside the buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "filelist/file_area_format.h"
#include "filelist/file_list_format.h"

namespace offsweep {

using FileListRecord = std::array<uint8_t, FileListRecordLength>;
using FileAreaRecord = std::array<uint8_t, FileAreaRecordLength>;

// The entry's file name, cut to what its field holds.
std::string_view FileNameOf(const FileListRecord& record);
// The description, cut to 60 characters.
std::string_view DescriptionOf(const FileListRecord& record);
uint16_t FlagsOf(const FileListRecord& record);
uint16_t AreaNumberOf(const FileListRecord& record);

// Empty when a data file of records of `recordLength` bytes holds file-list records; else
// "ALLFILES.DAT holds records of N bytes, not 2339", for the caller to finish.
std::string RecordLengthProblem(int32_t recordLength);

// The area's name, cut to what the 303-byte record holds.
std::string_view AreaNameOf(const FileAreaRecord& record);

}  // namespace offsweep
