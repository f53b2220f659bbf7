// The off-line mark of a file-list entry: the 12 characters written over the end of the
// description of an entry whose file is off line, and the test whether an entry has it.
#pragma once

#include <cstddef>
#include <string_view>

#include "filelist/file_list_record.h"

namespace offsweep {

// The 12-byte mark written over characters 49 to 60 of an off-line entry's description.
constexpr std::string_view OfflineMark = "< OFFFLINE >";
constexpr size_t OfflineMarkOffset = 123;

// Pads the description with spaces to 60 characters (its length byte becomes 60; a length
// byte above 60 counts as 60) and writes the mark over its last 12 characters. The first 48
// characters are kept, so marking a marked entry changes nothing.
void MarkOffline(FileListRecord& record);

// Whether the entry is marked already, that is, whether MarkOffline would leave it as it is:
// a description of exactly 60 characters ending in the mark.
bool CarriesOfflineMark(const FileListRecord& record);

}  // namespace offsweep
