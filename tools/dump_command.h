// `offsweep-store dump`: the entries of a key in key order, or the live records in record
// order, one line each as TSV, CSV or JSON.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "filelist/file_list_record.h"
#include "tools/command_line.h"

namespace offsweep {

// The line end of a format's rows: CRLF for CSV, as RFC 4180 has it; LF otherwise.
const char* LineEndOf(DumpFormat format);
// The header row of TSV and CSV (none for JSON lines).
std::string DumpHeaderRow(DumpFormat format);
// One entry's line: record number, key text (empty in record order), area, file name, flags
// in hex, off line, already marked, description.
std::string DumpRow(DumpFormat format, int32_t recNo, std::string_view keyText,
                    const FileListRecord& record);

// Exit status 0 (listed), 1 (the store cannot be read, or the walk stopped on a failure), 4
// (a sweep holds the store).
int RunDump(const StoreCommandLine& line);

}  // namespace offsweep
