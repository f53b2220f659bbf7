// Small text helpers for the status lines and the entry checks. Texts are single-byte
// characters (CP437); widths run from 0 to 255, as the length-prefixed texts they build.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace offsweep {

// S followed by copies of `fill` up to `width` characters; a text of `width` or more
// characters comes back unchanged (never cut).
std::string PadWith(std::string_view s, char fill, int width);

// PadWith with spaces.
std::string PadRight(std::string_view s, int width);

// A text of `width` characters, all `fill`, with S copied in from position
// (width - length) div 2 + 1, so the right margin takes the odd character; a text of `width`
// or more characters comes back unchanged (never cut).
std::string CentreText(std::string_view s, char fill, int width);
// CentreText in `out.size()` columns, built in `out`, so that a caller that centres a text for
// every entry needs no allocation: returns a view of `out`, or S itself when it has
// `out.size()` or more characters.
std::string_view CentreTextInto(std::span<char> out, std::string_view s, char fill);

// Compares A and B as unsigned bytes over the shorter length, no case folding: 0 when A is
// smaller (or a shorter prefix of B), 2 when A is larger (or longer), 1 when they are equal.
int CompareText(std::string_view a, std::string_view b);

// Whether every bit of `mask` is set in `value`.
bool HasAllBits(uint16_t value, uint16_t mask);

}  // namespace offsweep
