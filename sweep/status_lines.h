// The three status lines at the bottom of the screen, written straight into screen memory
// with yellow on blue and centred between runs of the small filled square: row 23 names the
// file being processed, rows 24 and 25 the area the walk has reached.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace offsweep {

constexpr uint8_t StatusAttr = 0x1E;
constexpr char StatusFill = '\xFE';
constexpr int ProcessingRow = 23;
constexpr int AreaTitleRow = 24;
constexpr int AreaRow = 25;

// What row 25 names when the area's record could not be read.
constexpr std::string_view UnknownAreaName = "(unknown area)";

// " [", the number right-aligned in 3 columns, "]  ", the name padded to 32 columns; cut to
// 80 characters.
std::string BuildAreaLine(uint16_t areaNumber, std::string_view areaName);

// Rows 24 and 25 for the area just reached.
void WriteAreaLines(uint16_t areaNumber, std::string_view areaName);

// Row 23 for the entry being processed.
void WriteProcessingLine(std::string_view fileName);

}  // namespace offsweep
