/*
 * Records what the off-line mark overwrites in an entry and works out the entry as it was.
 * JournalRecordOf takes the old bytes from an unmarked entry, and JournalLineText and
 * ReadJournalLine turn them into a line and back. To undo a mark, JournalNamesEntry and
 * LiesBetweenMarkImages tell whether a line fits an entry, and EntryBeforeMark builds the restored
 * copy. Nothing here reads or writes a file.
 */
#include "filelist/mark_journal.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "filelist/offline_mark.h"
#include "filelist/text_encoding.h"

namespace offsweep {

namespace {

// The tag and the seven values that JournalLineText writes after it.
constexpr size_t FieldCount = 8;
// The mark keeps the first 48 characters: it can change only those after them, and those
// past a shorter description's end.
constexpr size_t KeptCharacters = DescriptionCapacity - OfflineMark.size();

// An old length of 10 gives 11, since the padding starts right after the text; lengths of 48 and
// more give 49, where the mark itself starts.
uint8_t FromFor(uint8_t lengthByte) {
  const size_t length = std::min<size_t>(lengthByte, DescriptionCapacity);
  return static_cast<uint8_t>(std::min(length, KeptCharacters) + 1);
}

// The record offset of description character `position` (counted from 1).
size_t CharacterOffset(size_t position) { return DescriptionOffset + position; }

// Empty fields are kept, so a line with n tabs always gives n + 1 fields and a missing value
// cannot shift the others.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

// A decimal number of digits only (no sign, no spaces) from `low` to `high`.
bool ReadNumber(std::string_view text, int64_t low, int64_t high, int64_t& value) {
  // Ten digits always fit 64 bits, so the conversion cannot overflow and the range test sees the
  // true value.
  if (text.empty() || text.size() > 10) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value >= low && value <= high;
}

bool IsPrintableAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

}  // namespace

JournalRecord JournalRecordOf(std::string_view startTime, int32_t recNo,
                              const FileListRecord& before) {
  JournalRecord record;
  record.StartTime = std::string(startTime);
  record.RecNo = recNo;
  record.AreaNumber = AreaNumberOf(before);
  record.FileName = std::string(FileNameOf(before));
  record.OldLength = before[DescriptionOffset];
  record.From = FromFor(record.OldLength);
  const size_t first = CharacterOffset(record.From);
  // This comes to 61 - From bytes: 50 when From is 11, 12 when it is 49.
  record.OldCharacters.assign(reinterpret_cast<const char*>(before.data() + first),
                              DescriptionOffset + DescriptionFieldLength - first);
  return record;
}

std::string JournalLineText(const JournalRecord& record) {
  std::string line(JournalLineTag);
  // Escaping turns a tab inside a name or description into \x09, so the only tabs in the line are
  // the separators.
  for (const std::string& field :
       {record.StartTime, std::to_string(record.RecNo), std::to_string(record.AreaNumber),
        EscapedText(record.FileName), std::to_string(record.OldLength), std::to_string(record.From),
        EscapedText(record.OldCharacters)}) {
    line += '\t';
    line += field;
  }
  return line;
}

bool ReadJournalLine(std::string_view line, JournalRecord& record) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::vector<std::string_view> fields = SplitFields(line);
  if (fields.size() != FieldCount || fields[0] != JournalLineTag) return false;
  // Filled apart from the caller's record, which stays untouched when the line is refused.
  JournalRecord read;
  int64_t recNo = 0, area = 0, length = 0, from = 0;
  if (fields[1].empty() || !IsPrintableAscii(fields[1]) ||
      !ReadNumber(fields[2], 1, INT32_MAX, recNo) || !ReadNumber(fields[3], 0, UINT16_MAX, area) ||
      !UnescapedText(fields[4], read.FileName) || !ReadNumber(fields[5], 0, UINT8_MAX, length) ||
      !ReadNumber(fields[6], 1, 49, from) || !UnescapedText(fields[7], read.OldCharacters)) {
    return false;
  }
  read.StartTime = std::string(fields[1]);
  // The ranges checked above let these casts keep every value.
  read.RecNo = static_cast<int32_t>(recNo);
  read.AreaNumber = static_cast<uint16_t>(area);
  read.OldLength = static_cast<uint8_t>(length);
  read.From = static_cast<uint8_t>(from);
  // A line that contradicts itself was not written by a sweep and says nothing for sure.
  if (read.FileName.size() > FileNameCapacity || read.From != FromFor(read.OldLength) ||
      read.OldCharacters.size() != DescriptionCapacity + 1 - read.From) {
    return false;
  }
  record = std::move(read);
  return true;
}

// Says nothing about the description, which may have changed since; LiesBetweenMarkImages tests
// that.
bool JournalNamesEntry(const JournalRecord& record, int32_t recNo, const FileListRecord& entry) {
  return record.RecNo == recNo && record.AreaNumber == AreaNumberOf(entry) &&
         record.FileName == FileNameOf(entry);
}

FileListRecord EntryBeforeMark(const JournalRecord& record, const FileListRecord& entry) {
  FileListRecord before = entry;
  before[DescriptionOffset] = record.OldLength;
  // The copy stays inside the description only while OldCharacters holds 61 - From bytes, as
  // JournalRecordOf and ReadJournalLine both ensure. A record filled in any other way must keep to
  // that.
  std::memcpy(before.data() + CharacterOffset(record.From), record.OldCharacters.data(),
              record.OldCharacters.size());
  return before;
}

bool LiesBetweenMarkImages(const JournalRecord& record, const FileListRecord& entry) {
  const FileListRecord before = EntryBeforeMark(record, entry);
  FileListRecord after = before;
  // The mark goes onto the restored copy, so the padding starts from the old length and not from
  // the one the entry has now.
  MarkOffline(after);
  // Each byte is judged alone, which lets a half-written mark pass. With an old length of 10, the
  // length byte may be 10 or 60, and character 20 its old byte or a space.
  const auto holds = [&](size_t offset) {
    return entry[offset] == before[offset] || entry[offset] == after[offset];
  };
  if (!holds(DescriptionOffset)) return false;
  // Characters before From need no test: both images take them from the entry itself.
  for (size_t offset = CharacterOffset(record.From);
       offset < DescriptionOffset + DescriptionFieldLength; ++offset) {
    if (!holds(offset)) return false;
  }
  return true;
}

}  // namespace offsweep
