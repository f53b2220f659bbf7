#include "tools/text_encoding.h"

#include <cstdint>

#include "platform/terminal_glyphs.h"

namespace {

constexpr char Hex[] = "0123456789ABCDEF";

bool IsControlByte(uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

}  // namespace

std::string EscapedText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte == '\\') {
      text += "\\\\";
    } else if (IsControlByte(byte)) {
      text += "\\x";
      text.push_back(Hex[byte >> 4]);
      text.push_back(Hex[byte & 0xF]);
    } else {
      AppendUtf8(text, Cp437ToUnicode(byte));
    }
  }
  return text;
}

std::string JsonString(std::string_view bytes) {
  std::string text = "\"";
  for (char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte == '"' || byte == '\\') {
      text.push_back('\\');
      text.push_back(c);
    } else if (IsControlByte(byte)) {
      text += "\\u00";
      text.push_back(Hex[byte >> 4]);
      text.push_back(Hex[byte & 0xF]);
    } else {
      AppendUtf8(text, Cp437ToUnicode(byte));
    }
  }
  text.push_back('"');
  return text;
}

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"") == std::string_view::npos) return std::string(text);
  std::string field = "\"";
  for (char c : text) {
    if (c == '"') field.push_back('"');
    field.push_back(c);
  }
  field.push_back('"');
  return field;
}
