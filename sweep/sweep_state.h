// The program-wide variables of the run and the sweep step. One instance for the program;
// ResetSweepState puts them back at their start values (the run does it first, so an
// in-process test can run the program more than once).
#pragma once

#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "platform/runtime.h"
#include "platform/short_text.h"
#include "sweep/file_list_record.h"

extern TypedFile AreaFile;          // bound to "..\Filearea.dat", 303-byte records
extern int32_t HeapReserve;         // heap bytes the page buffer must leave free
extern StoreHandle FileList;        // the open store ALLFILES
extern uint16_t WalkKey;            // the key walked: 2 (area, then name)
extern int32_t CurrentRecNo;        // set by StepKey
extern KeyText CurrentKeyText;      // set by StepKey
extern FileListRecord ReadBuffer;   // the current entry as read
extern FileListRecord WriteBuffer;  // the entry as written back
extern ShortText<12> PrevName;      // first 12 characters of the previous pass's FileName
extern uint16_t PrevArea;           // AreaNumber of the previous processed entry
extern bool KeepWalking;            // cleared when the area number goes down
extern bool DryRun;                 // the store is open read-only; entries are listed, not written

void ResetSweepState();
