// The platform's base: the plain data types that every layer uses on file bytes, with no call
// into anything. Beside this length-prefixed text there are only the explicit little-endian
// loads and stores (little_endian.h): no struct is ever laid over the bytes of a file, so the
// formats read the same on every host whatever its byte order or alignment.
//
// A length-prefixed text: a length byte and room for N single-byte characters, as the host's
// files store them. Assigning a longer text cuts it to N characters.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace offsweep {

template <int N>
struct ShortText {
  static_assert(N >= 0 && N <= 255);
  uint8_t Length = 0;
  char Chars[N > 0 ? N : 1] = {};

  ShortText() = default;
  ShortText(std::string_view text) { Assign(text); }  // NOLINT: texts convert implicitly

  void Assign(std::string_view text) {
    size_t n = text.size() < static_cast<size_t>(N) ? text.size() : static_cast<size_t>(N);
    if (n > 0) std::memcpy(Chars, text.data(), n);
    Length = static_cast<uint8_t>(n);
  }
  std::string_view View() const { return std::string_view(Chars, Length); }
  std::string Str() const { return std::string(View()); }
  static constexpr int Capacity() { return N; }
};

using Text255 = ShortText<255>;

}  // namespace offsweep
