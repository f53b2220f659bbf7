#include "testkit/sweep_outcome.h"

#include <algorithm>

#include "filelist/file_list_format.h"
#include "platform/base/little_endian.h"

using namespace offsweep;

namespace testkit {

namespace {

// The mark as the tests expect it, stated here and not taken from the sweep: the first 48
// characters of the description kept, then blanks, then the mark, 60 characters in all.
constexpr size_t KeptCharacters = 48;
constexpr std::string_view ExpectedMark = "< OFFFLINE >";

}  // namespace

std::vector<uint8_t> SweptRecord(const std::vector<uint8_t>& record) {
  std::vector<uint8_t> swept = record;
  if ((LoadLe16(&record[FlagsOffset]) & OfflineBit) == 0) return swept;
  const size_t kept = std::min<size_t>(record[DescriptionOffset], KeptCharacters);
  const auto characters = swept.begin() + static_cast<std::ptrdiff_t>(DescriptionOffset + 1);
  const auto markAt = characters + static_cast<std::ptrdiff_t>(KeptCharacters);
  std::fill(characters + static_cast<std::ptrdiff_t>(kept), markAt, ' ');
  swept[DescriptionOffset] = static_cast<uint8_t>(DescriptionCapacity);
  std::copy(ExpectedMark.begin(), ExpectedMark.end(), markAt);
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
