// A private terminal server for tests: one detached tmux session on its own socket, whose
// single pane runs a shell script. The script can be held at its start until the test has
// begun recording the raw bytes that reach the pane.
#pragma once

#include <string>
#include <vector>

namespace terminaltest {

bool TmuxAvailable();

// `text` quoted for the POSIX shell.
std::string ShellQuoted(const std::string& text);

// Runs a shell command; returns its exit status (-1 when it could not run) and, when `output`
// is given, what it wrote to standard output.
int RunShell(const std::string& command, std::string* output = nullptr);

class TmuxSession {
 public:
  // `workDir` holds the socket, the script and the recording.
  explicit TmuxSession(std::string workDir);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Starts the session with a window of `columns` x `rows` running `script` (shell text).
  // The script's first step waits until Release(); the pane's output is recorded from then.
  bool Start(const std::string& script, int columns = 80, int rows = 25);
  void Release();

  // The pane's rows (plain, or with colour escapes), one string per row.
  std::vector<std::string> Capture(bool withEscapes = false);
  void SendKeys(const std::string& keys);
  void Resize(int columns, int rows);
  // Ends the session: the pane's terminal hangs up.
  void KillSession();
  // Ends the server and everything in it (also done on destruction).
  void KillServer();
  // Every byte written to the pane since Release().
  std::string Recording() const;

 private:
  std::string Tmux(const std::string& arguments) const;
  std::string dir_;
  std::string socket_;
  bool started_ = false;
};

}  // namespace terminaltest
