#include "sweep/status_lines.h"

#include <algorithm>
#include <array>
#include <string>

#include "filelist/text_helpers.h"
#include "platform/screen/screen.h"
#include "platform/screen/text_output.h"

namespace offsweep {

namespace {

constexpr size_t AreaLineCapacity = 80;

constexpr std::string_view ProcessingLabel = " Processing:  ";

// Row 23 is written for every entry of the walk, so its texts are built in fixed buffers on
// the stack, never on the heap.
void WriteStatusRow(int row, std::string_view text) {
  // A text of more than 80 characters comes back whole from the centring; the direct write
  // clips it at the last cell, and none of the texts here can reach past row 25's end.
  std::array<char, ScreenColumns> centred;
  WriteDirect(CentreTextInto(centred, text, StatusFill), row, 1, StatusAttr);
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

// Flattened: the centring and the direct write compile into it, with the row and the
// attribute known; a second sweep runs half again as many instructions
// without it.
[[gnu::flatten]] void WriteProcessingLine(std::string_view fileName) {
  const size_t length = ProcessingLabel.size() + fileName.size() + 1;
  std::array<char, ScreenColumns> rowText;
  if (length > rowText.size()) {
    // Longer than any file name of a record; it is written whole, as the centring leaves it.
    WriteStatusRow(ProcessingRow, std::string(ProcessingLabel) + std::string(fileName) + ' ');
    return;
  }
  std::copy(ProcessingLabel.begin(), ProcessingLabel.end(), rowText.begin());
  std::copy(fileName.begin(), fileName.end(), rowText.begin() + ProcessingLabel.size());
  rowText[length - 1] = ' ';
  WriteStatusRow(ProcessingRow, std::string_view(rowText.data(), length));
}

}  // namespace offsweep
