// The host's two record formats, as far as the sweep reads or writes them: the file-list
// record of the store ALLFILES (2339 bytes) and the file-area record of FILEAREA.DAT (303
// bytes). Every byte not named here belongs to the host's other programs and is carried
// through unchanged. Field access is bounds-checked: a length byte that claims more than its
// field holds is cut to the field, so damaged records never lead outside the buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr size_t FileListRecordLength = 2339;
constexpr size_t FileAreaRecordLength = 303;

using FileListRecord = std::array<uint8_t, FileListRecordLength>;
using FileAreaRecord = std::array<uint8_t, FileAreaRecordLength>;

// FileName: a length byte at 8, characters up to offset 73.
constexpr size_t FileNameOffset = 8;
constexpr size_t FileNameCapacity = 65;
// Description: a length byte at 74 and 60 characters (75 to 134).
constexpr size_t DescriptionOffset = 74;
constexpr size_t DescriptionCapacity = 60;
constexpr size_t FlagsOffset = 137;
constexpr size_t AreaNumberOffset = 143;
// AreaName: a length byte at 0; its characters may run to the end of the record.
constexpr size_t AreaNameCapacity = FileAreaRecordLength - 1;

constexpr uint16_t OfflineBit = 0x40;

// The entry's file name, cut to what its field holds.
std::string_view FileNameOf(const FileListRecord& record);
// The description, cut to 60 characters.
std::string_view DescriptionOf(const FileListRecord& record);
uint16_t FlagsOf(const FileListRecord& record);
uint16_t AreaNumberOf(const FileListRecord& record);

// Stores `text` as the description, cut to 60 characters; the bytes after it are left as
// they were.
void SetDescription(FileListRecord& record, std::string_view text);

// The area's name, cut to what the 303-byte record holds.
std::string_view AreaNameOf(const FileAreaRecord& record);
