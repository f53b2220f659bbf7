#include "sweep/dry_run_line.h"

#include "platform/runtime.h"
#include "sweep/printable_text.h"

namespace offsweep {

std::string WouldMarkLine(const FileListRecord& before, const FileListRecord& after) {
  return "[" + DecimalRight(AreaNumberOf(before), 3) + "] " + QuotedForPerson(FileNameOf(before)) +
         " " + QuotedForPerson(DescriptionOf(before)) + " -> " +
         QuotedForPerson(DescriptionOf(after));
}

}  // namespace offsweep
