/*
 * Drives a private tmux server through shell command lines, which Tmux() aims at one socket and
 * RunShell() runs. Start() leaves the pane's script blocked on a tmux channel. Release() attaches
 * the recorder and then signals that channel, so it must follow Start() before the script does
 * anything. After that Capture() gives the screen as tmux has drawn it, and Recording() the raw
 * bytes.
 */
#include "tmux_session.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace terminaltest {

bool TmuxAvailable() { return RunShell("command -v tmux >/dev/null 2>&1") == 0; }

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // No escape works inside single quotes, so the quote closes the string, adds an escaped
      // quote and reopens it: a'b becomes 'a'\''b'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

int RunShell(const std::string& command, std::string* output) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  size_t got = 0;
  // Read to the end even without an output, since closing early could kill the command with
  // SIGPIPE and falsify its status.
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    if (output != nullptr) output->append(buffer, got);
  }
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TmuxSession::TmuxSession(std::string workDir)
    : dir_(std::move(workDir)), socket_(dir_ + "/tmux.socket") {}

TmuxSession::~TmuxSession() { KillServer(); }

void TmuxSession::KillServer() {
  // The flag makes a second call, such as the destructor's, do nothing.
  if (started_) RunShell(Tmux("kill-server") + " >/dev/null 2>&1");
  started_ = false;
}

std::string TmuxSession::Tmux(const std::string& arguments) const {
  return "tmux -S " + ShellQuoted(socket_) + " " + arguments;
}

bool TmuxSession::Start(const std::string& script, int columns, int rows) {
  const std::string config = dir_ + "/tmux.conf";
  std::ofstream(config) << "set -g default-terminal tmux-256color\n"
                           "set -g status off\n"
                           "set -g history-limit 0\n";
  const std::string scriptPath = dir_ + "/pane.sh";
  std::ofstream(scriptPath) << Tmux("wait-for pane-go") << "\n" << script << "\n";
  // The script path is quoted twice, once for this shell and once for the shell tmux starts in the
  // pane.
  const std::string command = "tmux -S " + ShellQuoted(socket_) + " -f " + ShellQuoted(config) +
                              " new-session -d -s run -x " + std::to_string(columns) + " -y " +
                              std::to_string(rows) + " " +
                              ShellQuoted("sh " + ShellQuoted(scriptPath));
  started_ = RunShell(command + " 2>&1") == 0;
  return started_;
}

void TmuxSession::Release() {
  // The recorder must be attached before the signal, or the script's first output would be missing
  // from pane.raw.
  RunShell(Tmux("pipe-pane -o -t run " + ShellQuoted("cat > " + ShellQuoted(dir_ + "/pane.raw"))));
  RunShell(Tmux("wait-for -S pane-go"));
}

std::vector<std::string> TmuxSession::Capture(bool withEscapes) {
  std::string text;
  RunShell(Tmux(std::string("capture-pane -p ") + (withEscapes ? "-e " : "") + "-t run"), &text);
  std::vector<std::string> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  return rows;
}

// The keys go in unquoted, so one string can name several; the caller quotes what the shell would
// interpret.
void TmuxSession::SendKeys(const std::string& keys) { RunShell(Tmux("send-keys -t run " + keys)); }

void TmuxSession::Resize(int columns, int rows) {
  RunShell(
      Tmux("resize-window -t run -x " + std::to_string(columns) + " -y " + std::to_string(rows)));
}

void TmuxSession::KillSession() { RunShell(Tmux("kill-session -t run")); }

std::string TmuxSession::Recording() const {
  std::ifstream in(dir_ + "/pane.raw", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace terminaltest
