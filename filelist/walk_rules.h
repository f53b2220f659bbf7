// What the walk does with one entry of the file list, decided from the entry and from what
// the walk remembers of the entries before it: the name of the entry read last (its first 12
// characters, PrevName) and the area of the last entry processed (PrevArea). The sweep acts
// on the decision; the store tool forecasts a sweep with the same steps.
#pragma once

#include <cstdint>
#include <string_view>

#include "filelist/file_list_record.h"
#include "platform/base/short_text.h"

namespace offsweep {

struct EntryVerdict {
  bool AreaFell = false;      // its area is below PrevArea: the walk ends after this entry
  bool PassedOver = false;    // its name is PrevName: not shown, marked or written, and
                              // PrevArea stays as it was
  bool EntersArea = false;    // its area is above PrevArea: the status rows show the new area
  bool MarksOffline = false;  // processed with flag 0x40 set: its description gets the mark
};

// What the walk remembers from one entry to the next.
struct WalkMemory {
  ShortText<12> PrevName;   // first 12 characters of the FileName read last
  uint16_t PrevArea = 1;    // AreaNumber of the last entry processed
  bool KeepWalking = true;  // cleared when an area falls, after the walk's first pass
  bool PastFirst = false;   // the walk has gone past its first pass
};

// Judges the entry the walk has just read and remembers what the next entry is judged by:
// its area when it is processed, and the end of the walk when its area fell. The first pass
// never ends the walk.
EntryVerdict TakeEntry(WalkMemory& memory, const FileListRecord& entry);

// The walk goes on past the entry read last (`lastRead`; after a first pass that failed,
// whatever the buffer holds): its name is the one the next entry is compared with.
void PassEntry(WalkMemory& memory, const FileListRecord& lastRead);

}  // namespace offsweep
