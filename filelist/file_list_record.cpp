/*
 * Picks single fields out of the two record buffers by fixed offset. The texts returned are views
 * into the caller's record, so they last only as long as it does and change when it is written to.
 */
#include "filelist/file_list_record.h"

#include <algorithm>

#include "platform/base/little_endian.h"

namespace offsweep {

namespace {

// A length-prefixed text at `offset`, its length cut to `capacity`.
std::string_view LengthPrefixedAt(const uint8_t* bytes, size_t offset, size_t capacity) {
  // A description whose length byte is 200 gives 60, so the view ends at offset 134, the field's
  // last byte.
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

std::string RecordLengthProblem(int32_t recordLength) {
  if (recordLength == static_cast<int32_t>(FileListRecordLength)) return {};
  return std::string(DataFileName) + " holds records of " + std::to_string(recordLength) +
         " bytes, not " + std::to_string(FileListRecordLength);
}

// A length byte reaches 255 at most, below the capacity of 302, so here the cut never shortens a
// name.
std::string_view AreaNameOf(const FileAreaRecord& record) {
  return LengthPrefixedAt(record.data(), AreaNameOffset, AreaNameCapacity);
}

}  // namespace offsweep
