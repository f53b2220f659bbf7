#include "tools/text_encoding.h"

#include <cstdint>

#include "platform/terminal_glyphs.h"

namespace offsweep {

namespace {

constexpr char Hex[] = "0123456789ABCDEF";

bool IsControlByte(uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

// Appends the bytes decoded with the screen's table; a control byte becomes `controlPrefix`
// and two hex digits, a byte among `escaped` gets a backslash before it.
void AppendDecoded(std::string& text, std::string_view bytes, const char* controlPrefix,
                   std::string_view escaped) {
  for (char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    if (escaped.find(c) != std::string_view::npos) {
      text.push_back('\\');
      text.push_back(c);
    } else if (IsControlByte(byte)) {
      text += controlPrefix;
      text.push_back(Hex[byte >> 4]);
      text.push_back(Hex[byte & 0xF]);
    } else {
      AppendUtf8(text, Cp437ToUnicode(byte));
    }
  }
}

}  // namespace

std::string EscapedText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  AppendDecoded(text, bytes, "\\x", "\\");
  return text;
}

std::string JsonString(std::string_view bytes) {
  std::string text = "\"";
  AppendDecoded(text, bytes, "\\u00", "\"\\");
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

}  // namespace offsweep
