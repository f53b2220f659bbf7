/*
 * Judges one entry against the remembered name and area, without changing either.
 */
#include "sweep/walk_rules.h"

#include "sweep/text_helpers.h"

namespace offsweep {

EntryVerdict JudgeEntry(std::string_view prevName, uint16_t prevArea, const FileListRecord& entry) {
  EntryVerdict verdict;
  const uint16_t area = AreaNumberOf(entry);
  verdict.AreaFell = area < prevArea;
  verdict.PassedOver = CompareText(prevName, FileNameOf(entry)) == 1;
  // A repeat leaves here with AreaFell already judged, so it can still end the walk.
  if (verdict.PassedOver) return verdict;
  verdict.EntersArea = area > prevArea;
  verdict.MarksOffline = HasAllBits(FlagsOf(entry), OfflineBit);
  return verdict;
}

}  // namespace offsweep
