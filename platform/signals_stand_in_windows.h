// Until the screen kit and the run time reach signals through host-neutral functions, the
// Windows build gives them the few POSIX signal names they use, over the C library's signal().
// Signals that Windows does not raise (SIGHUP, SIGPIPE) are accepted and never come.
#pragma once

#include <csignal>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"  // a function and a struct named alike, as POSIX has them

inline constexpr int SIGHUP = 1;
inline constexpr int SIGPIPE = 13;
inline constexpr int SA_RESTART = 0x10000000;

using sigset_t = int;

struct sigaction {
  void (*sa_handler)(int);
  sigset_t sa_mask;
  int sa_flags;
};

inline int sigemptyset(sigset_t* set) {
  *set = 0;
  return 0;
}

inline int sigaction(int signal, const struct sigaction* action, struct sigaction* kept) {
  void (*before)(int) = std::signal(signal, action->sa_handler);
  if (before == SIG_ERR) return 0;  // a signal the host never raises
  if (kept != nullptr) {
    kept->sa_handler = before;
    kept->sa_mask = 0;
    kept->sa_flags = 0;
  }
  return 0;
}

#pragma GCC diagnostic pop
