// The work on one entry of the walk: notice a change of area and show it, show its name, and
// mark the entry off line when its flag says so, writing it back in place when that changed it.
#pragma once

#include <string_view>

#include "sweep/file_list_record.h"

// The 12-byte mark written over characters 49 to 60 of an off-line entry's description.
constexpr std::string_view OfflineMark = "< OFFFLINE >";
constexpr size_t OfflineMarkOffset = 123;

// Pads the description with spaces to 60 characters (its length byte becomes 60; a length
// byte above 60 counts as 60) and writes the mark over its last 12 characters. The first 48
// characters are kept, so marking a marked entry changes nothing.
void MarkOffline(FileListRecord& record);

// Handles `entry` (not changed: its copy in WriteBuffer is marked) at CurrentRecNo: clears
// KeepWalking when its area is below PrevArea; skips it when its name equals PrevName;
// otherwise shows a higher area on rows 24/25, shows row 23 and, when it is off line, marks
// it and writes it back with WriteRecord if the mark changed a byte (an entry on line or
// marked before is not written). On a failed write LastOk is false (row 23 is written).
void ProcessEntry(const FileListRecord& entry);
