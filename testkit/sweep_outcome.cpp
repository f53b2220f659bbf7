#include "testkit/sweep_outcome.h"

#include <algorithm>

namespace testkit {

std::vector<uint8_t> SweptRecord(const std::vector<uint8_t>& record) {
  std::vector<uint8_t> swept = record;
  if ((record[137] & 0x40) == 0) return swept;
  const size_t kept = std::min<size_t>(record[74], 48);
  std::fill(swept.begin() + 75 + static_cast<std::ptrdiff_t>(kept), swept.begin() + 123, ' ');
  swept[74] = 60;
  const std::string_view mark = "< OFFFLINE >";
  std::copy(mark.begin(), mark.end(), swept.begin() + 123);
  return swept;
}

std::string DisclaimerText() {
  std::string text;
  for (std::string_view line : DisclaimerLines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

}  // namespace testkit
