/*
 * Pads, centres and compares single-byte texts, and tests flag bits.
 */
#include "filelist/text_helpers.h"

#include <algorithm>
#include <cstddef>

namespace offsweep {

std::string PadWith(std::string_view s, char fill, int width) {
  std::string result(s);
  // The sign test comes first, since a negative width cast to size_t would be huge.
  if (width > 0 && result.size() < static_cast<size_t>(width)) {
    result.append(static_cast<size_t>(width) - result.size(), fill);
  }
  return result;
}

std::string PadRight(std::string_view s, int width) { return PadWith(s, ' ', width); }

std::string CentreText(std::string_view s, char fill, int width) {
  if (width <= 0 || s.size() >= static_cast<size_t>(width)) return std::string(s);
  std::string result(static_cast<size_t>(width), fill);
  CentreTextInto(std::span<char>(result.data(), result.size()), s, fill);
  return result;
}

std::string_view CentreTextInto(std::span<char> out, std::string_view s, char fill) {
  // `out` is left untouched here, so callers must use the returned view.
  if (s.size() >= out.size()) return s;
  // The fill runs before the copy, so `s` must not lie inside `out`.
  std::fill(out.begin(), out.end(), fill);
  // 5 characters in 10 columns get 2 on the left and 3 on the right.
  const size_t leftMargin = (out.size() - s.size()) / 2;
  std::copy(s.begin(), s.end(), out.begin() + static_cast<std::ptrdiff_t>(leftMargin));
  return std::string_view(out.data(), out.size());
}

int CompareText(std::string_view a, std::string_view b) {
  // string_view compares its characters as unsigned bytes, the shorter text first when it is
  // a prefix of the other.
  const int order = a.compare(b);
  return order < 0 ? 0 : order == 0 ? 1 : 2;
}

bool HasAllBits(uint16_t value, uint16_t mask) { return (value & mask) == mask; }

}  // namespace offsweep
