#include "filelist/file_list_record.h"

#include <algorithm>
#include <cstring>

#include "platform/base/little_endian.h"

namespace offsweep {

namespace {

// A length-prefixed text at `offset`, its length cut to `capacity`.
std::string_view LengthPrefixedAt(const uint8_t* bytes, size_t offset, size_t capacity) {
  size_t length = std::min<size_t>(bytes[offset], capacity);
  return std::string_view(reinterpret_cast<const char*>(bytes + offset + 1), length);
}

}  // namespace

std::string_view FileNameOf(const FileListRecord& record) {
  return LengthPrefixedAt(record.data(), FileNameOffset, FileNameCapacity);
}

std::string_view DescriptionOf(const FileListRecord& record) {
  return LengthPrefixedAt(record.data(), DescriptionOffset, DescriptionCapacity);
}

uint16_t FlagsOf(const FileListRecord& record) { return LoadLe16(record.data() + FlagsOffset); }

uint16_t AreaNumberOf(const FileListRecord& record) {
  return LoadLe16(record.data() + AreaNumberOffset);
}

void SetDescription(FileListRecord& record, std::string_view text) {
  size_t length = std::min(text.size(), DescriptionCapacity);
  record[DescriptionOffset] = static_cast<uint8_t>(length);
  if (length > 0) std::memmove(record.data() + DescriptionOffset + 1, text.data(), length);
}

std::string_view AreaNameOf(const FileAreaRecord& record) {
  return LengthPrefixedAt(record.data(), AreaNameOffset, AreaNameCapacity);
}

}  // namespace offsweep
