/*
 * Rewrites a description in place so that it fills its field and ends in the mark.
 */
#include "filelist/offline_mark.h"

#include <cstring>

namespace offsweep {

void MarkOffline(FileListRecord& record) {
  // The description padded with spaces to its full 60 characters, in place.
  const size_t length = DescriptionOf(record).size();
  // A length of 10 puts 50 spaces from offset 85; the mark must follow this fill, which would
  // otherwise blank it.
  std::memset(record.data() + DescriptionOffset + 1 + length, ' ', DescriptionCapacity - length);
  record[DescriptionOffset] = static_cast<uint8_t>(DescriptionCapacity);
  std::memcpy(record.data() + OfflineMarkOffset, OfflineMark.data(), OfflineMark.size());
}

bool CarriesOfflineMark(const FileListRecord& record) {
  return record[DescriptionOffset] == DescriptionCapacity &&
         std::memcmp(record.data() + OfflineMarkOffset, OfflineMark.data(), OfflineMark.size()) ==
             0;
}

}  // namespace offsweep
