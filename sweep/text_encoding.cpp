#include "sweep/text_encoding.h"

#include <cstdint>

#include "platform/terminal_glyphs.h"

namespace offsweep {

namespace {

constexpr char Hex[] = "0123456789ABCDEF";

bool IsControlByte(uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

// Appends the bytes decoded with the screen's table (or passed through as they are, when
// `decode` is false); a control byte becomes `controlPrefix` and two hex digits (or, when the
// prefix is empty, stays the character it is), a byte among `escaped` gets a backslash
// before it.
void AppendText(std::string& text, std::string_view bytes, const char* controlPrefix,
                std::string_view escaped, bool decode) {
  for (char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    if (escaped.find(c) != std::string_view::npos) {
      text.push_back('\\');
      text.push_back(c);
    } else if (IsControlByte(byte) && *controlPrefix != '\0') {
      text += controlPrefix;
      text.push_back(Hex[byte >> 4]);
      text.push_back(Hex[byte & 0xF]);
    } else if (decode && !IsControlByte(byte)) {
      AppendUtf8(text, Cp437ToUnicode(byte));
    } else {
      text.push_back(c);
    }
  }
}

}  // namespace

std::string Cp437Text(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  AppendText(text, bytes, "", "", true);
  return text;
}

std::string EscapedText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  AppendText(text, bytes, "\\x", "\\", true);
  return text;
}

std::string QuotedText(std::string_view bytes) {
  std::string text = "\"";
  AppendText(text, bytes, "\\x", "\"\\", true);
  text.push_back('"');
  return text;
}

std::string JsonString(std::string_view bytes) {
  std::string text = "\"";
  AppendText(text, bytes, "\\u00", "\"\\", true);
  text.push_back('"');
  return text;
}

std::string JsonHostString(std::string_view text) {
  std::string quoted = "\"";
  AppendText(quoted, text, "\\u00", "\"\\", false);
  quoted.push_back('"');
  return quoted;
}

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string field = "\"";
  for (char c : text) {
    if (c == '"') field.push_back('"');
    field.push_back(c);
  }
  field.push_back('"');
  return field;
}

}  // namespace offsweep
