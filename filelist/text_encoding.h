// Texts of the host's records (CP437 bytes) as UTF-8 for listings and messages: one rendering
// of every byte that shows a character (the screen's table, so that a name looks the same on
// the screen, in a dry run and in a dump), and escapes only where a format needs them.
#pragma once

#include <string>
#include <string_view>

namespace offsweep {

// The bytes as UTF-8, nothing escaped: 0x80-0xFF as the screen shows them, every other byte
// the ASCII character it is (a control byte too). For formats that quote instead of escaping.
std::string Cp437Text(std::string_view bytes);

// The text with 0x20-0x7E as ASCII, 0x80-0xFF as the screen shows them, and the control
// bytes 0x00-0x1F and 0x7F as \xNN (upper-case hex); a backslash becomes \\, so every text
// can be read back byte for byte and no tab or line end is left in it (TSV).
std::string EscapedText(std::string_view bytes);

// The bytes that EscapedText made `text` from: false when `text` is not such a text (a lone
// backslash, an escape other than \\ and \xNN, a control byte, a character that no byte shows
// as, or bytes that are not UTF-8).
bool UnescapedText(std::string_view text, std::string& bytes);

// As EscapedText, between double quotes, a double quote escaped as \" (the dry run's lines:
// no store byte reaches a terminal as a control).
std::string QuotedText(std::string_view bytes);

// A quoted JSON string of the text: the screen's table for 0x20-0xFF but 0x7F, the control
// bytes as \u00NN (the characters they are), '"' and '\' escaped.
std::string JsonString(std::string_view bytes);

// A quoted JSON string of a host text that is meant to be UTF-8 (a path): its characters as
// they are, the control bytes as \u00NN, '"' and '\' escaped, and each byte that is not part
// of a well-formed UTF-8 sequence as U+FFFD, so that any bytes at all make valid JSON.
std::string JsonHostString(std::string_view text);

// A host text for a line on standard error: its bytes as they are but the control bytes,
// which become \xNN, so that a path can neither end the line nor steer the terminal.
std::string PrintableHostText(std::string_view text);

// An RFC 4180 CSV field of a UTF-8 text: in double quotes, inner quotes doubled, when it holds
// a comma, a quote, a CR or an LF; as it is otherwise.
std::string CsvField(std::string_view text);

}  // namespace offsweep
