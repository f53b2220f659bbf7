// How screen memory's CP437 characters look on a host terminal: each byte's Unicode form,
// UTF-8 text of the screen's rows, and a plain-ASCII stand-in for terminals whose locale cannot
// show the rest.
#pragma once

#include <cstdint>
#include <string>

#include "platform/screen/screen.h"

namespace offsweep {

// The Unicode form of a CP437 byte as a PC's display shows it: 0x01-0x1F and 0x7F as their
// pictures (smileys, arrows, house), 0x80-0xFF as accented letters, box drawing and symbols;
// 0x00 shows as a blank.
char32_t Cp437ToUnicode(uint8_t byte);

// A printable ASCII character standing in for `byte` where the terminal cannot show Unicode:
// ASCII itself, '#' for shades, blocks and box drawing (so lines and fills stay visible), '?'
// for the rest.
char AsciiStandIn(uint8_t byte);

// Appends the UTF-8 encoding of `code` (a valid scalar value) to `out`.
void AppendUtf8(std::string& out, char32_t code);

// The screen's rows 1 down to the last row that holds more than blanks, as UTF-8 lines with
// trailing blanks cut, each ended with '\n'; empty when the whole screen is blank. This is
// what is left readable in the shell after a full-screen run. Characters are UTF-8 when
// `unicode` is true, else their ASCII stand-ins.
std::string ScreenTextForShell(const ScreenModel& model, bool unicode);

}  // namespace offsweep
