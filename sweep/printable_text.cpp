/*
 * Builds the quoted text byte by byte, escaping as it goes.
 */
#include "sweep/printable_text.h"

namespace offsweep {

std::string QuotedForPerson(std::string_view text) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (char c : text) {
    // Unsigned, so that the shift below gives an index from 0 to 15: 0xFE becomes \xFE.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20 && byte <= 0x7E) {
      out += c;
    } else {
      out += "\\x";
      out += Hex[byte >> 4];
      out += Hex[byte & 0x0F];
    }
  }
  return out + "\"";
}

}  // namespace offsweep
