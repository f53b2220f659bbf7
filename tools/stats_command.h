// `offsweep-store stats`: the store's records, the shape of each key, the entries of each
// area, and the entries the next sweep would newly mark.
#pragma once

#include <cstdint>
#include <map>

#include "filelist/file_list_record.h"
#include "filelist/walk_rules.h"
#include "tools/command_line.h"

namespace offsweep {

struct AreaCounts {
  int64_t Entries = 0;
  int64_t Offline = 0;
  int64_t Marked = 0;  // already carrying the mark
};

// A sweep foretold: fed the entries of key 2 in order, it counts per area and the entries
// that the sweep's walk would reach and mark that are not marked yet.
struct SweepForecast {
  std::map<uint16_t, AreaCounts> Areas;
  int64_t NewlyMarked = 0;
  int64_t MarkedOnLine = 0;  // entries that carry the mark while their flag says on line
  WalkMemory Walk;           // the sweep's walk, followed step by step until it would end
};

void ForecastEntry(SweepForecast& forecast, const FileListRecord& entry);

// Exit status 0 (counted), 1 (the store cannot be read, or the walk stopped on a failure).
int RunStats(const StoreCommandLine& line);

}  // namespace offsweep
