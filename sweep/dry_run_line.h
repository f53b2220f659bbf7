// The line a dry run writes for an entry that a sweep would newly mark:
//   [  7] "NAME.ZIP" "description before" -> "description after"
// the area number as the status line shows it, then the name and both descriptions quoted.
#pragma once

#include <string>

#include "filelist/file_list_record.h"

namespace offsweep {

std::string WouldMarkLine(const FileListRecord& before, const FileListRecord& after);

}  // namespace offsweep
