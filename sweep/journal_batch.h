// The sweep's journal (--journal=FILE): every entry the sweep marks gets a line in FILE
// (filelist/mark_journal.h) that is on disk before any byte of the mark is written. Syncing
// the journal once per entry would cost a disk flush per entry, so the marks wait in a batch:
// when it is full, and at the end of the walk, its lines are appended and committed in one
// write, and only then are its entries' bytes written to the store, in the order and with the
// held length bytes a sweep without a journal uses. A power cut thus leaves every entry either
// unchanged or marked (wholly or in part) with its line on disk. A journal that cannot be
// written stops the walk before its batch touches the store.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "filelist/file_list_format.h"
#include "filelist/file_list_record.h"
#include "filelist/journal_file.h"

namespace offsweep {

// Entries held at most before the batch is written: a few hundred KB at the most, and a first
// sweep of 200,000 entries (some 6,000 marked) syncs the journal twice.
constexpr size_t JournalBatchLimit = 4096;

struct PendingMark {
  int32_t RecNo = 0;
  std::array<uint8_t, EntryReadLength> Entry{};  // the entry as read: all the mark looks at
};

struct JournalBatch {
  bool InUse = false;     // --journal was given (a dry run only counts)
  std::string Name;       // FILE as given
  std::string StartTime;  // the run's start, on every line
  JournalFile File;
  std::vector<PendingMark> Pending;
  std::string Lines;      // the pending entries' lines
  uint32_t Received = 0;  // lines on disk (in a dry run: the lines a sweep would write)
  bool Failed = false;    // a write failed: the walk stops and no later entry is marked
  std::string Failure;    // why, for a person
};

// The run's start time as the journal writes it: "2027-01-03T18:47:00Z".
std::string JournalTimeNow();

// Opens FILE (a DOS name: journal_file.h) for appending before the store is opened. False, with
// Sweep.Journal.Failure saying why, when it cannot be opened or made.
bool StartJournal(std::string_view name);

// Holds the mark of the entry at Sweep.CurrentRecNo, `before` as read; a full batch is
// written at once. On a failure the walk must stop: Sweep.Journal.Failed, or the outcome of
// the store write that failed.
void JournalMark(const FileListRecord& before);

// Appends and commits the pending lines, then writes their entries' marks. True when the
// batch was empty or all of it was written.
bool WriteJournalBatch();

// Closes the journal's file.
void EndJournal();

}  // namespace offsweep
