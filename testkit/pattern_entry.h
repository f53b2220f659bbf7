// File-list entries whose whole record is a seeded pattern under the named fields, each field
// written as given (a text is not cut to its field), so that a test can build an entry with a
// damaged field or damage one afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testkit/filelist.h"

namespace testkit {

// An entry of record `recNo` with the fields given; `keyArea` is also the area the index
// files it under.
FileEntry MakeEntry(int32_t recNo, const std::string& name, uint16_t keyArea, uint16_t flags,
                    const std::string& description = "A file");
// Writes `area` into the record's area number, leaving the area the index files it under.
void SetRecordArea(FileEntry& entry, uint16_t area);

// Record `recNo` of a data-file image of 2339-byte records; empty when the image ends first.
std::vector<uint8_t> RecordAt(const std::vector<uint8_t>& dataFile, int32_t recNo);

}  // namespace testkit
