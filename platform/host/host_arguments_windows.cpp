// The command line is split by CommandLineToArgvW, the rules the C run time splits argv by
// (a quote before a backslash is a literal quote: "D:\STORE\" ends in a quote).
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/host/host_arguments.h"
#include "platform/host/host_wide_text_windows.h"

namespace offsweep {

std::vector<std::string> HostArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    // No memory for the split: the run time's arguments are all there is.
    return argc <= 1 ? std::vector<std::string>{} : std::vector<std::string>(argv + 1, argv + argc);
  }
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
  LocalFree(wide);
  return arguments;
}

}  // namespace offsweep
