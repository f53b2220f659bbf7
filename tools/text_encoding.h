// Texts of the host's records (CP437 bytes) as UTF-8 for the store tool's listings: the
// screen's table for every byte that shows a character, escapes for the control bytes, and
// the quoting of each output format.
#pragma once

#include <string>
#include <string_view>

namespace offsweep {

// The text with 0x20-0x7E as ASCII, 0x80-0xFF as the screen shows them, and the control
// bytes 0x00-0x1F and 0x7F as \xNN (upper-case hex); a backslash becomes \\, so every text
// can be read back byte for byte and no tab or line end is left in it.
std::string EscapedText(std::string_view bytes);

// A quoted JSON string of the text: the screen's table for 0x20-0xFF but 0x7F, the control
// bytes as \u00NN (the characters they are), '"' and '\' escaped.
std::string JsonString(std::string_view bytes);

// A CSV field of an already escaped text: in double quotes, inner quotes doubled, when it
// holds a comma or a quote; as it is otherwise.
std::string CsvField(std::string_view text);

}  // namespace offsweep
