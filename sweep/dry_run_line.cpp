/*
 * Builds the line from two states of one entry: number, name and old description from `before`,
 * only the new description from `after`.
 */
#include "sweep/dry_run_line.h"

#include "filelist/text_encoding.h"
#include "platform/screen/text_output.h"

namespace offsweep {

std::string WouldMarkLine(const FileListRecord& before, const FileListRecord& after) {
  return "[" + DecimalRight(AreaNumberOf(before), 3) + "] " + QuotedText(FileNameOf(before)) + " " +
         QuotedText(DescriptionOf(before)) + " -> " + QuotedText(DescriptionOf(after));
}

}  // namespace offsweep
