// The journal of marks: one text line for each entry the sweep marks, written before the mark,
// with what the mark replaces, so that the mark can be taken back when the file comes on line
// again. A line is tab-separated fields:
//
//   marked  START  RECNO  AREA  NAME  OLDLENGTH  FROM  OLDCHARS
//
// START is the run's start time (UTC, "2027-01-03T18:47:00Z"); RECNO, AREA and OLDLENGTH (the
// description's length byte as it was) are decimal; FROM is the first description character
// (1 to 49) that the mark can change, and OLDCHARS the old bytes of characters FROM to 60,
// whether the old length covered them or not, so that taking the mark back restores every
// byte it wrote. NAME and OLDCHARS are the store's CP437 bytes written as offsweep-store dump
// writes TSV: bytes above 127 as the screen shows them, control bytes as \xNN, a backslash as
// \\, so that the line reads as the screen shows the entry and reads back byte for byte. A
// tab-separated line is what cut, awk and a spreadsheet take apart without a parser, and
// appending one is all a nightly run does to the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "filelist/file_list_record.h"

namespace offsweep {

// The first field of every line; a line that begins otherwise is no mark's.
constexpr std::string_view JournalLineTag = "marked";

struct JournalRecord {
  std::string StartTime;  // the run's start, as written
  int32_t RecNo = 0;      // the entry's record number
  uint16_t AreaNumber = 0;
  std::string FileName;       // the entry's FileName bytes
  uint8_t OldLength = 0;      // the description's length byte before the mark
  uint8_t From = 1;           // the first character (1 to 49) the mark can change
  std::string OldCharacters;  // the bytes of characters From to 60 before the mark
};

// What marking `before` (the entry as read, at `recNo`) replaces.
JournalRecord JournalRecordOf(std::string_view startTime, int32_t recNo,
                              const FileListRecord& before);

// The record's line, without its line end.
std::string JournalLineText(const JournalRecord& record);

// Reads one line (without its line end, a CR before it allowed). False when it is not a
// well-formed line of the journal: every field there, in range, and OLDCHARS exactly the
// characters from FROM to 60.
bool ReadJournalLine(std::string_view line, JournalRecord& record);

// Whether the line is about this entry: the same record number, area and file name.
bool JournalNamesEntry(const JournalRecord& record, int32_t recNo, const FileListRecord& entry);

// `entry` with its description as the line says it was before the mark: the old length byte
// and the old characters from From on (the characters before From are the entry's own, which
// the mark keeps).
FileListRecord EntryBeforeMark(const JournalRecord& record, const FileListRecord& entry);

// Whether every byte of the description field that the mark can change (the length byte and
// the characters from From on) holds either the line's old byte or the byte the mark wrote:
// the entry as the mark left it, as its old self, or part way between (a mark or its taking
// back cut short). Any other byte means the entry changed since, and the line is not for it.
bool LiesBetweenMarkImages(const JournalRecord& record, const FileListRecord& entry);

}  // namespace offsweep
