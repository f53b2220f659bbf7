#include "sweep/status_lines.h"

#include "platform/runtime.h"
#include "platform/screen.h"
#include "sweep/text_helpers.h"

namespace {

constexpr size_t AreaLineCapacity = 80;

// Row 23 is written for every entry of the walk, so its texts live in buffers that keep
// their room from one entry to the next.
std::string RowText;
std::string CentredRow;

void WriteStatusRow(int row, std::string_view text) {
  // A text of more than 80 characters comes back whole from the centring; the direct write
  // clips it at the last cell, and none of the texts here can reach past row 25's end.
  CentreTextInto(CentredRow, text, StatusFill, ScreenColumns);
  WriteDirect(CentredRow, row, 1, StatusAttr);
}

}  // namespace

std::string BuildAreaLine(uint16_t areaNumber, std::string_view areaName) {
  std::string line = " [" + DecimalRight(areaNumber, 3) + "]  " + PadRight(areaName, 32);
  if (line.size() > AreaLineCapacity) line.resize(AreaLineCapacity);
  return line;
}

void WriteAreaLines(uint16_t areaNumber, std::string_view areaName) {
  WriteStatusRow(AreaTitleRow, " Currently on area ");
  WriteStatusRow(AreaRow, BuildAreaLine(areaNumber, areaName));
}

void WriteProcessingLine(std::string_view fileName) {
  RowText.assign(" Processing:  ");
  RowText += fileName;
  RowText += ' ';
  WriteStatusRow(ProcessingRow, RowText);
}
