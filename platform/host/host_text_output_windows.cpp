// A console is written by WriteConsoleW, after what the stream holds; text that is not UTF-8
// (a name taken from a damaged file, say) goes as bytes, as it would to a pipe.
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "platform/host/host_text_output.h"
#include "platform/host/host_wide_text_windows.h"

namespace offsweep {

namespace {

// The most one WriteConsoleW is given: older consoles refuse long writes.
constexpr size_t ConsolePiece = 16384;

HANDLE ConsoleBehind(std::FILE* stream) {
  const intptr_t os = _get_osfhandle(_fileno(stream));
  const auto handle = reinterpret_cast<HANDLE>(os);
  DWORD mode = 0;
  if (os == -1 || handle == nullptr || !GetConsoleMode(handle, &mode)) return nullptr;
  return handle;
}

}  // namespace

bool WriteStandardText(std::FILE* stream, std::string_view text) {
  const HANDLE console = ConsoleBehind(stream);
  std::wstring wide;
  if (console == nullptr || !WideFromUtf8(text, wide)) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  }
  if (std::fflush(stream) != 0) return false;
  for (size_t at = 0; at < wide.size();) {
    const size_t left = wide.size() - at;
    const auto piece = static_cast<DWORD>(left < ConsolePiece ? left : ConsolePiece);
    DWORD written = 0;
    if (!WriteConsoleW(console, wide.data() + at, piece, &written, nullptr) || written == 0) {
      // The run time's errno for a failed write, with the console's own error kept behind it.
      errno = EINVAL;
      return false;
    }
    at += written;
  }
  return true;
}

}  // namespace offsweep
