// What the walk does with one entry of the file list, decided from the entry and from what
// the walk remembers of the entries before it: the name of the entry read last (its first 12
// characters, PrevName) and the area of the last entry processed (PrevArea). The sweep acts
// on the decision; the store tool forecasts a sweep with it.
#pragma once

#include <cstdint>
#include <string_view>

#include "sweep/file_list_record.h"

namespace offsweep {

struct EntryVerdict {
  bool AreaFell = false;      // its area is below PrevArea: the walk ends after this entry
  bool PassedOver = false;    // its name is PrevName: not shown, marked or written, and
                              // PrevArea stays as it was
  bool EntersArea = false;    // its area is above PrevArea: the status rows show the new area
  bool MarksOffline = false;  // processed with flag 0x40 set: its description gets the mark
};

EntryVerdict JudgeEntry(std::string_view prevName, uint16_t prevArea, const FileListRecord& entry);

}  // namespace offsweep
