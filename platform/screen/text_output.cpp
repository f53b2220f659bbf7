/*
 * Passes each text to the screen model first and then to the renderer's Output, and pads numbers
 * for aligned columns.
 */
#include "platform/screen/text_output.h"

#include <string>

#include "platform/screen/screen.h"

namespace offsweep {

namespace {

// Texts of the run time are at most 255 characters long.
constexpr int LongestText = 255;

}  // namespace

void WriteText(std::string_view text) {
  if (text.empty()) return;
  ScreenOutput(text);
  const ScreenRenderer* renderer = CurrentScreenRenderer();
  if (renderer != nullptr && renderer->Output != nullptr) renderer->Output(text);
}

void WriteLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  WriteText(line);
}

std::string DecimalRight(int32_t value, int width) {
  std::string digits = std::to_string(value);
  const int shown = width > LongestText ? LongestText : width;
  // The signed comparison lets a zero or negative width return the bare digits; 7 in width 3 gets
  // two spaces in front.
  if (static_cast<int>(digits.size()) >= shown) return digits;
  return std::string(static_cast<size_t>(shown) - digits.size(), ' ') + digits;
}

}  // namespace offsweep
