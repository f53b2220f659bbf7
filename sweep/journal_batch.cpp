/*
 * Gathers the marks of a run in Sweep.Journal and puts a batch's lines on disk ahead of the store
 * writes they describe. StartJournal comes first, since it opens the file and fixes the time that
 * goes into each line. JournalMark then adds a copy of the entry together with its line, and
 * WriteJournalBatch takes both out again, at the limit or when called for what is left.
 */
#include "sweep/journal_batch.h"

#include <cstring>
#include <ctime>

#include "engine/engine.h"
#include "filelist/mark_journal.h"
#include "filelist/offline_mark.h"
#include "sweep/process_entry.h"
#include "sweep/sweep_state.h"

namespace offsweep {

std::string JournalTimeNow() {
  // The program has one thread, so the C library's own record of gmtime serves.
  const std::time_t now = std::time(nullptr);
  const std::tm* utc = std::gmtime(&now);
  // This text stands when gmtime gives no result.
  char text[32] = "1970-01-01T00:00:00Z";
  if (utc != nullptr) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", utc);
  return text;
}

bool StartJournal(std::string_view name) {
  JournalBatch& journal = Sweep.Journal;
  journal.InUse = true;
  journal.Name = std::string(name);
  journal.StartTime = JournalTimeNow();
  journal.Pending.reserve(JournalBatchLimit);
  if (OpenJournalForAppending(name, journal.File, journal.Failure)) return true;
  journal.Failed = true;
  return false;
}

void JournalMark(const FileListRecord& before) {
  JournalBatch& journal = Sweep.Journal;
  PendingMark pending;
  pending.RecNo = Sweep.CurrentRecNo;
  std::memcpy(pending.Entry.data(), before.data(), pending.Entry.size());
  journal.Pending.push_back(pending);
  journal.Lines += JournalLineText(JournalRecordOf(journal.StartTime, Sweep.CurrentRecNo, before));
  journal.Lines += '\n';
  // With 5000 marks, the 4096th writes a batch here and the last 904 wait for the next call.
  if (journal.Pending.size() >= JournalBatchLimit) WriteJournalBatch();
}

bool WriteJournalBatch() {
  JournalBatch& journal = Sweep.Journal;
  if (journal.Pending.empty()) return !journal.Failed;
  std::vector<PendingMark> batch;
  // Pending is emptied before anything can fail, so a later call cannot handle the same marks
  // twice.
  batch.swap(journal.Pending);
  journal.Pending.reserve(JournalBatchLimit);
  const std::string lines = std::move(journal.Lines);
  journal.Lines.clear();
  if (journal.Failed || !AppendToJournal(journal.File, lines, journal.Failure)) {
    journal.Failed = true;
    return false;
  }
  journal.Received += static_cast<uint32_t>(batch.size());
  // The store writes of the batch, as ProcessEntry makes them without a journal.
  const int32_t walkedRecNo = Sweep.CurrentRecNo;
  bool written = true;
  for (const PendingMark& pending : batch) {
    FileListRecord before{};
    std::memcpy(before.data(), pending.Entry.data(), pending.Entry.size());
    FileListRecord after = before;
    MarkOffline(after);
    // WriteBackDescription finds its entry through CurrentRecNo, so each mark sets its own number
    // and the walk's is restored after the loop.
    Sweep.CurrentRecNo = pending.RecNo;
    WriteBackDescription(before, after);
    if (!Outcome.LastOk) {
      written = false;
      break;
    }
  }
  Sweep.CurrentRecNo = walkedRecNo;
  return written;
}

void EndJournal() { CloseJournal(Sweep.Journal.File); }

}  // namespace offsweep
