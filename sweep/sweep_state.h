// The program-wide variables of the run and the sweep step: one plain record with one
// instance for the program. ResetSweepState puts it back at its start values (the run does it
// first, so an in-process test can run the program more than once). Every use names the
// owner: Sweep.FileList, Sweep.Tally.
#pragma once

#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "filelist/file_list_record.h"
#include "filelist/walk_rules.h"
#include "platform/base/short_text.h"
#include "platform/runtime/runtime.h"
#include "sweep/held_lengths.h"
#include "sweep/journal_batch.h"
#include "sweep/stderr_notes.h"

namespace offsweep {

// What the walk met, counted as it goes, for the summary of a sweep and of a dry run.
struct WalkTally {
  uint32_t Walked = 0;         // entries the walk stepped to, repeats included
  uint32_t NewlyMarked = 0;    // off-line entries whose description the mark changes
  uint32_t AlreadyMarked = 0;  // off-line entries that carry the mark already
  uint32_t Repeats = 0;        // entries passed over: their name repeats the one before
  uint32_t AreasSeen = 0;      // areas the walk reached: each entry above every area before
  uint16_t HighestArea = 0;    // the highest area number walked so far
};

struct SweepState {
  TypedFile AreaFile;              // bound to "..\Filearea.dat", 303-byte records
  int32_t HeapReserve = 0;         // heap bytes the page buffer must leave free
  StoreHandle FileList = nullptr;  // the open store ALLFILES
  uint16_t WalkKey = SweptKey;     // the key walked: 2 (area, then name)
  int32_t CurrentRecNo = 0;        // set by StepKey
  KeyText CurrentKeyText;          // set by StepKey
  FileListRecord ReadBuffer{};     // the current entry as read (its first EntryReadLength bytes)
  FileListRecord WriteBuffer{};    // the entry as written back
  WalkMemory Walk;                 // what the walk remembers between entries
  bool DryRun = false;             // the store is open read-only; entries are listed, not written
  bool ExitStatusAsked = false;    // the exit code tells how the run ended (--exit-status)
  WalkTally Tally;                 // what the walk met, for the summary
  HeldLengths Held;                // length bytes waiting for a commit of their characters
  JournalBatch Journal;            // --journal: marks waiting for their lines to be on disk
  StderrNotes Notes;               // lines for standard error, written at exit
};
extern SweepState Sweep;

// Puts the record back at its start values, all but Notes.KeptExitProc: the notes' exit
// procedure is chained once at program start and must still hand over to what came before.
void ResetSweepState();

}  // namespace offsweep
