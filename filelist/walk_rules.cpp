/*
 * Judges each entry against the walk's memory. PassEntry must follow TakeEntry for the same entry;
 * run earlier, it would make the entry match its own name.
 */
#include "filelist/walk_rules.h"

#include "filelist/text_helpers.h"

namespace offsweep {

EntryVerdict TakeEntry(WalkMemory& memory, const FileListRecord& entry) {
  EntryVerdict verdict;
  const uint16_t area = AreaNumberOf(entry);
  verdict.AreaFell = area < memory.PrevArea;
  // Decided before the name test, so a passed-over entry can end the walk too.
  if (verdict.AreaFell && memory.PastFirst) memory.KeepWalking = false;
  verdict.PassedOver = CompareText(memory.PrevName.View(), FileNameOf(entry)) == 1;
  if (verdict.PassedOver) return verdict;
  verdict.EntersArea = area > memory.PrevArea;
  verdict.MarksOffline = HasAllBits(FlagsOf(entry), OfflineBit);
  memory.PrevArea = area;
  return verdict;
}

void PassEntry(WalkMemory& memory, const FileListRecord& lastRead) {
  memory.PrevName.Assign(FileNameOf(lastRead));
  memory.PastFirst = true;
}

}  // namespace offsweep
