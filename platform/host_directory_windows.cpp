// The name is UTF-8 on every host; Windows takes it as UTF-16, so that a name in any script
// is found whatever the console's code page.
#include <windows.h>

#include <cerrno>
#include <direct.h>
#include <string>

#include "platform/host_directory.h"

namespace offsweep {

int EnterDirectory(const std::string& path) {
  if (path.empty()) return ENOENT;
  const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                       static_cast<int>(path.size()), nullptr, 0);
  if (size <= 0) return EINVAL;
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                      wide.data(), size);
  return _wchdir(wide.c_str()) == 0 ? 0 : errno;
}

}  // namespace offsweep
