/*
 * Converts between UTF-8 and UTF-16 by calling each Win32 conversion twice, first for the length
 * and then for the text.
 */
#include "platform/host/host_wide_text_windows.h"

#include <windows.h>

namespace offsweep {

bool WideFromUtf8(std::string_view text, std::wstring& wide) {
  wide.clear();
  // MultiByteToWideChar fails on a zero length, so empty text would pass for invalid.
  if (text.empty()) return true;
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return false;
  wide.resize(static_cast<size_t>(length));
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      wide.data(), length);
  return true;
}

std::string Utf8FromWide(const wchar_t* wide) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  // The length includes the closing zero: "ab" gives 3 and keeps 2, while 1 means empty and 0
  // failure.
  if (length <= 1) return "";
  std::string text(static_cast<size_t>(length - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
  return text;
}

}  // namespace offsweep
