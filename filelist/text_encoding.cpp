#include "filelist/text_encoding.h"

#include <cstdint>
#include <cstring>

#include "platform/screen/terminal_glyphs.h"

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

// The length of the well-formed UTF-8 sequence at the start of `bytes` (1 to 4), or 0 when
// its first byte begins none.
size_t Utf8SequenceLength(std::string_view bytes) {
  const auto lead = static_cast<uint8_t>(bytes[0]);
  size_t length = 0;
  uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong form
    if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  }
  if (length == 0 || bytes.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<uint8_t>(bytes[i]);
    if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

int HexDigitValue(char c) {
  const char* at = std::strchr(Hex, c);
  return c != '\0' && at != nullptr ? static_cast<int>(at - Hex) : -1;
}

// The byte of 0x80-0xFF that the screen shows as the character of the well-formed UTF-8
// sequence `character` (as Utf8SequenceLength measured it), or -1.
int Cp437ByteShowing(std::string_view character) {
  constexpr uint8_t LeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t code = static_cast<uint8_t>(character[0]) & LeadBits[character.size()];
  for (size_t i = 1; i < character.size(); ++i) {
    code = (code << 6) | (static_cast<uint8_t>(character[i]) & 0x3F);
  }
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    if (Cp437ToUnicode(static_cast<uint8_t>(byte)) == code) return byte;
  }
  return -1;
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

bool UnescapedText(std::string_view text, std::string& bytes) {
  bytes.clear();
  while (!text.empty()) {
    const auto lead = static_cast<uint8_t>(text[0]);
    if (lead == '\\') {
      if (text.size() >= 2 && text[1] == '\\') {
        bytes.push_back('\\');
        text.remove_prefix(2);
        continue;
      }
      const int high = text.size() >= 4 && text[1] == 'x' ? HexDigitValue(text[2]) : -1;
      const int low = high >= 0 ? HexDigitValue(text[3]) : -1;
      if (low < 0 || !IsControlByte(static_cast<uint8_t>(high * 16 + low))) return false;
      bytes.push_back(static_cast<char>(high * 16 + low));
      text.remove_prefix(4);
    } else if (lead < 0x80) {
      if (IsControlByte(lead)) return false;
      bytes.push_back(static_cast<char>(lead));
      text.remove_prefix(1);
    } else {
      const size_t length = Utf8SequenceLength(text);
      if (length == 0) return false;
      const int byte = Cp437ByteShowing(text.substr(0, length));
      if (byte < 0) return false;
      bytes.push_back(static_cast<char>(byte));
      text.remove_prefix(length);
    }
  }
  return true;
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
  while (!text.empty()) {
    if (static_cast<uint8_t>(text[0]) < 0x80) {
      AppendText(quoted, text.substr(0, 1), "\\u00", "\"\\", false);
      text.remove_prefix(1);
      continue;
    }
    const size_t length = Utf8SequenceLength(text);
    if (length == 0) {
      quoted += "\\uFFFD";
      text.remove_prefix(1);
    } else {
      quoted.append(text.substr(0, length));
      text.remove_prefix(length);
    }
  }
  quoted.push_back('"');
  return quoted;
}

std::string PrintableHostText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  AppendText(shown, text, "\\x", "", false);
  return shown;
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
