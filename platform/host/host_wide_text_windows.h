// Names and text between the program's UTF-8 and the UTF-16 of the Win32 wide calls.
#pragma once

#include <string>
#include <string_view>

namespace offsweep {

// `text` as UTF-16 into `wide`; false (and `wide` empty) when `text` is not UTF-8.
bool WideFromUtf8(std::string_view text, std::wstring& wide);
// The UTF-16 text `wide` (ended by a zero) as UTF-8.
std::string Utf8FromWide(const wchar_t* wide);

}  // namespace offsweep
