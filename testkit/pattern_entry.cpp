/*
 * Builds file-list entries whose record bytes are a pattern with the given fields laid over it,
 * and cuts single records out of a data-file image.
 */
#include "testkit/pattern_entry.h"

#include <cstddef>

#include "filelist/file_list_format.h"
#include "testkit/store_writer.h"

namespace testkit {

namespace {

// The text is stored as a length byte and its characters: "ab" at offset 10 puts 2 at 10 and the
// letters at 11 and 12. Bytes behind a short text keep the pattern.
void PutText(std::vector<uint8_t>& record, size_t offset, const std::string& text) {
  record[offset] = static_cast<uint8_t>(text.size());
  for (size_t i = 0; i < text.size(); ++i) record[offset + 1 + i] = static_cast<uint8_t>(text[i]);
}

}  // namespace

FileEntry MakeEntry(int32_t recNo, const std::string& name, uint16_t keyArea, uint16_t flags,
                    const std::string& description) {
  // The fields as MakeFileEntry sets them; only the record differs.
  FileEntry entry = MakeFileEntry(recNo, name, keyArea, flags, description);
  // The multiplier is odd, so different record numbers give different seeds modulo 2 to the 32nd.
  entry.Record = PatternRecord(FileListRecordLength, static_cast<uint32_t>(recNo) * 2654435761u);
  PutText(entry.Record, offsweep::FileNameOffset, name);
  PutText(entry.Record, offsweep::DescriptionOffset, description);
  PutLe16(entry.Record, static_cast<int>(offsweep::FlagsOffset), flags);
  PutLe16(entry.Record, static_cast<int>(offsweep::AreaNumberOffset), keyArea);
  return entry;
}

void SetRecordArea(FileEntry& entry, uint16_t area) {
  PutLe16(entry.Record, static_cast<int>(offsweep::AreaNumberOffset), area);
}

std::vector<uint8_t> RecordAt(const std::vector<uint8_t>& dataFile, int32_t recNo) {
  const auto length = static_cast<size_t>(FileListRecordLength);
  const size_t start = static_cast<size_t>(recNo) * length;
  // The whole record must fit: record 1 takes bytes 2339 to 4677 and needs an image of at least
  // 4678 bytes.
  if (start + length > dataFile.size()) return {};
  return std::vector<uint8_t>(dataFile.begin() + static_cast<std::ptrdiff_t>(start),
                              dataFile.begin() + static_cast<std::ptrdiff_t>(start + length));
}

}  // namespace testkit
