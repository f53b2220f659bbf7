// `offsweep-store unmark`: the off-line mark taken back from the entries that carry it while
// their flag says on line, from the journal the sweep wrote (filelist/mark_journal.h), or cut
// off with --strip; every other entry and byte stays as it is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filelist/file_list_record.h"
#include "filelist/mark_journal.h"
#include "tools/command_line.h"

namespace offsweep {

enum class UnmarkAction {
  None,     // nothing to do: on line and not marked, or restored already
  Restore,  // the journal's old description goes back
  Strip,    // --strip: the description is cut to 48 characters, trailing spaces dropped
  Leave,    // carries the mark, but the journal has no line that matches it
};

struct UnmarkPlan {
  UnmarkAction Action = UnmarkAction::None;
  FileListRecord Target{};  // Restore and Strip: the entry as it is to be
  size_t Line = 0;          // Restore: the journal line (counted from 1) it comes from
  std::string Why;          // Leave and Strip: why the journal could not restore it
};

// A journal's lines that were understood, each with its line number.
struct JournalLines {
  std::vector<JournalRecord> Records;
  std::vector<size_t> LineNumbers;
  size_t NotUnderstood = 0;  // lines that are not a mark's (never applied)
};

// Reads the journal's text into its records.
JournalLines ReadJournalLines(const std::string& text);

// What unmark does with the entry at `recNo` (as read: at least its first EntryReadLength
// bytes). An entry off line is never touched. A line applies only when it names the same
// record, area and file name and the entry's description holds nothing but the line's old
// bytes and the mark's; of several, the latest, and when its old bytes are themselves a mark
// cut short (a sweep that did not finish, run again), the line before it that they come from.
UnmarkPlan PlanUnmark(const JournalLines& journal, int32_t recNo, const FileListRecord& entry,
                      bool strip);

// Exit status 0 (done; entries left are listed), 1 (the store or the journal cannot be read,
// or a write failed), 4 (another run holds the store).
int RunUnmark(const StoreCommandLine& line);

}  // namespace offsweep
