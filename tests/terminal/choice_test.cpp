// The start-up choice between the full-screen and the plain renderer, and the stop request
// that SIGTERM and SIGHUP raise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/screen/screen.h"
#include "platform/screen/terminal_renderer.h"
#include "testkit/forked_runs.h"

using namespace offsweep;

namespace {

// Puts `fd` in place of standard output for the life of the object.
class StdoutReplaced {
 public:
  // The duplicate is taken in the initializer, before dup2 overwrites the descriptor, so the
  // destructor has something to go back to. The flush sends text already buffered to the old
  // output rather than to `fd`.
  explicit StdoutReplaced(int fd) : saved_(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    dup2(fd, STDOUT_FILENO);
  }
  // Flushing first delivers what was printed during the object's life to the replacement; after
  // the second dup2 it would come out on the real standard output.
  ~StdoutReplaced() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  // A copy would restore and close the same saved descriptor a second time.
  StdoutReplaced(const StdoutReplaced&) = delete;
  StdoutReplaced& operator=(const StdoutReplaced&) = delete;

 private:
  int saved_;
};

// A pseudo-terminal: its master side and the terminal side.
struct Pty {
  int Master = -1;
  int Terminal = -1;
  // A failure at any step leaves Terminal at -1, so a caller need check only that side. O_NOCTTY
  // keeps the pair from becoming the test's controlling terminal.
  Pty() {
    Master = posix_openpt(O_RDWR | O_NOCTTY);
    if (Master >= 0 && grantpt(Master) == 0 && unlockpt(Master) == 0) {
      Terminal = open(ptsname(Master), O_RDWR | O_NOCTTY);
    }
  }
  ~Pty() {
    if (Terminal >= 0) close(Terminal);
    if (Master >= 0) close(Master);
  }
  // What is written to the terminal side becomes readable on the master; the zero timeout makes
  // this a look, not a wait.
  bool HasOutput() const {
    pollfd ready{Master, POLLIN, 0};
    return poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0;
  }
};

// Sets or unsets environment variables for the life of the object.
class EnvironmentSet {
 public:
  // The old value is copied into a string before the change, since setenv or unsetenv may
  // invalidate getenv's pointer. `name` is kept as a bare pointer and must outlive the object.
  void Set(const char* name, std::optional<std::string> value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    Apply(name, value);
  }
  ~EnvironmentSet() {
    // Undone last to first, so a name set twice ends at its first value: from A to B to C, the
    // saved A and B are put back as B, then A.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) Apply(it->first, it->second);
  }

 private:
  static void Apply(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// A terminal description without cursor addressing, compiled into a private terminfo
// directory; empty when the compiler is not at hand.
std::string TerminfoWithoutCursorAddressing() {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("offsweep-terminfo-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path source = dir / "nocup.src";
  // The temporary stream closes at the end of this statement, so the source is complete on disk
  // before tic reads it.
  std::ofstream(source) << "nocup|a terminal that cannot address the cursor,\n"
                           "\tam, cols#80, lines#24, bel=^G, cr=\\r, cud1=\\n,\n";
  const std::string command =
      "tic -x -o '" + dir.string() + "' '" + source.string() + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 ? dir.string() : std::string();
}

TEST(RendererChoice, TerminalOnlyWhenStandardOutputIsAUsableTerminal) {
  Pty pty;
  ASSERT_GE(pty.Terminal, 0) << "no pseudo-terminal";
  const std::string privateTerminfo = TerminfoWithoutCursorAddressing();
  struct Case {
    std::optional<std::string> Term;
    bool Usable;
  };
  std::vector<Case> cases = {
      {"xterm", true}, {"vt100", true},       {"dumb", false},
      {"", false},     {std::nullopt, false}, {"no-such-terminal-anywhere", false},
  };
  if (!privateTerminfo.empty()) cases.push_back({"nocup", false});

  EnvironmentSet environment;
  if (!privateTerminfo.empty()) environment.Set("TERMINFO", privateTerminfo);
  for (const Case& c : cases) {
    EnvironmentSet term;
    term.Set("TERM", c.Term);
    {
      StdoutReplaced onTerminal(pty.Terminal);
      const bool usable = TerminalUsable();
      const ScreenRenderer* chosen = ChooseScreenRenderer();
      EXPECT_EQ(usable, c.Usable) << "TERM=" << c.Term.value_or("(unset)");
      EXPECT_EQ(chosen, c.Usable ? TerminalRenderer() : PlainRenderer())
          << "TERM=" << c.Term.value_or("(unset)");
    }
    // Checked after the inner scope, whose end flushes stdout into the terminal, so buffered
    // output counts too.
    EXPECT_FALSE(pty.HasOutput()) << "choosing wrote to the terminal";
  }
  std::filesystem::remove_all(privateTerminfo);
}

TEST(RendererChoice, PipedStandardOutputIsPlainWhateverTerm) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  EnvironmentSet term;
  term.Set("TERM", "xterm");
  {
    StdoutReplaced onPipe(ends[1]);
    EXPECT_FALSE(TerminalUsable());
    EXPECT_EQ(ChooseScreenRenderer(), PlainRenderer());
  }
  // The reading end stays open until stdout is restored, as a flush into a pipe without a reader
  // would raise SIGPIPE.
  close(ends[0]);
  close(ends[1]);
}

// The handlers only note the request: the process lives on and the sweep sees it.
TEST(StopSignals, TermAndHangUpAskTheRunToStop) {
  if (const std::string why = testkit::ForkUnavailableReason(); !why.empty()) GTEST_SKIP() << why;
  for (int signal : {SIGTERM, SIGHUP}) {
    // Each signal gets its own child process, so one request cannot carry over to the next. Exit
    // code 2 means a stop was noted at the start, 3 that choosing the renderer raised one, 4 that
    // the signal went unnoticed; a child killed by the signal fails the check as well.
    EXPECT_EXIT(
        {
          if (StopRequested()) std::_Exit(2);
          ChooseScreenRenderer();
          if (StopRequested()) std::_Exit(3);
          std::raise(signal);
          std::_Exit(StopRequested() ? 0 : 4);
        },
        testing::ExitedWithCode(0), "")
        << "signal " << signal;
  }
}

}  // namespace
