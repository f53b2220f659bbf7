/*
 * Tells tests what a Windows host lets them do, and runs a program as a child process through
 * CreateProcessW. The child gets inheritable handles for its standard streams and a copy of this
 * process's environment without TERM, and the caller waits for its end.
 */
#include <windows.h>

#include <cwchar>
#include <filesystem>
#include <vector>

#include "testkit/forked_runs.h"

namespace testkit {

namespace fs = std::filesystem;

namespace {

// The process's environment block without TERM, as CreateProcessW takes it.
std::vector<wchar_t> EnvironmentWithoutTerm() {
  std::vector<wchar_t> block;
  wchar_t* const strings = GetEnvironmentStringsW();
  // An empty block, not a null pointer, stands in on failure: with null the child would inherit
  // this process's environment, TERM included.
  if (strings == nullptr) return {L'\0', L'\0'};
  // The entries lie one behind another, each closed by a zero, and an empty entry closes the list;
  // hence the step of the length plus one.
  for (const wchar_t* entry = strings; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    // The comparison takes in the equals sign, so a variable such as TERMINFO is kept.
    if (_wcsnicmp(entry, L"TERM=", 5) == 0) continue;
    block.insert(block.end(), entry, entry + std::wcslen(entry) + 1);
  }
  FreeEnvironmentStringsW(strings);
  block.push_back(L'\0');
  // With no entry left the block holds a single zero, but a Unicode block must end in two.
  if (block.size() == 1) block.push_back(L'\0');
  return block;
}

}  // namespace

std::string ForkUnavailableReason() {
  return "Windows has no fork: a test that runs its code in a copy of the test process cannot "
         "run there";
}

std::string ThreadUnavailableReason() { return {}; }

// GoogleTest runs a death test in the test program started again, which Windows does.
std::string DeathTestUnavailableReason() { return {}; }

std::string StopSignalUnavailableReason() {
  return "Windows has no SIGTERM to send to a process: the console's control events ask a "
         "Windows run to stop instead";
}

std::string ProgramStartUnavailableReason() { return {}; }

int RunProgramIn(const std::string& program, const std::string& dir,
                 const std::string& outputPath) {
  // The TRUE here makes the handles inheritable; the TRUE passed to CreateProcessW makes the child
  // inherit them. The standard streams need both.
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                          OPEN_EXISTING, 0, nullptr);
  HANDLE out = CreateFileW(fs::path(outputPath).wstring().c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  int code = -1;
  if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE) {
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = in;
    start.hStdOutput = out;
    start.hStdError = out;
    const std::wstring application = fs::absolute(program).wstring();
    // CreateProcessW may write into the command line, so it gets a string of its own. The quotes
    // keep a path with spaces together as one argument.
    std::wstring commandLine = L"\"" + application + L"\"";
    std::vector<wchar_t> environment = EnvironmentWithoutTerm();
    PROCESS_INFORMATION started{};
    if (CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT, environment.data(),
                       fs::absolute(dir).wstring().c_str(), &start, &started)) {
      DWORD exitCode = 0;
      // The wait comes first, since a process still running reports STILL_ACTIVE as its exit code.
      if (WaitForSingleObject(started.hProcess, INFINITE) == WAIT_OBJECT_0 &&
          GetExitCodeProcess(started.hProcess, &exitCode)) {
        code = static_cast<int>(exitCode);
      }
      CloseHandle(started.hThread);
      CloseHandle(started.hProcess);
    }
  }
  if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  return code;
}

}  // namespace testkit
