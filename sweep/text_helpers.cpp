/*
 * Pads, centres and compares byte strings and tests flag bits; a width counts bytes, and text too
 * long for it comes back whole, not cut.
 */
#include "sweep/text_helpers.h"

#include <algorithm>
#include <cstddef>

std::string PadWith(std::string_view s, char fill, int width) {
  std::string result(s);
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

// With no spare room `out` stays unwritten and the result views `s`, so take the text from the
// returned view. An odd spare byte goes right: 3 characters in 8 get 2 before and 3 after.
std::string_view CentreTextInto(std::span<char> out, std::string_view s, char fill) {
  if (s.size() >= out.size()) return s;
  std::fill(out.begin(), out.end(), fill);
  const size_t leftMargin = (out.size() - s.size()) / 2;
  std::copy(s.begin(), s.end(), out.begin() + static_cast<std::ptrdiff_t>(leftMargin));
  return std::string_view(out.data(), out.size());
}

// Gives 0 for below, 1 for equal and 2 for above; bytes compare unsigned, and a prefix is below
// the longer text.
int CompareText(std::string_view a, std::string_view b) {
  size_t shorter = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < shorter; ++i) {
    auto byteA = static_cast<unsigned char>(a[i]);
    auto byteB = static_cast<unsigned char>(b[i]);
    if (byteA != byteB) return byteA < byteB ? 0 : 2;
  }
  if (a.size() == b.size()) return 1;
  return a.size() < b.size() ? 0 : 2;
}

bool HasAllBits(uint16_t value, uint16_t mask) { return (value & mask) == mask; }
