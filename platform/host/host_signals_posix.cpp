// Stop requests, the keyboard's interrupt and the broken pipe as POSIX signals.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/host/host_signals.h"

namespace offsweep {

static_assert(SIGHUP == HangUpSignal && SIGTERM == TerminateSignal,
              "the walk's end message names these signals by their numbers");
// IgnoreInterrupt and RestoreInterrupt copy sizeof(struct sigaction) bytes to and from Bytes, so a
// smaller buffer would be overrun.
static_assert(sizeof(struct sigaction) <= sizeof(KeptInterruptHandling::Bytes),
              "the kept interrupt handling holds a whole disposition");

void CatchStopRequests(StopRequestHandler handler) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

bool IgnoreInterrupt(KeptInterruptHandling& kept) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction before {};
  // `kept` is written only after this succeeds, so a refusal leaves the caller's copy as it was.
  if (sigaction(SIGINT, &ignore, &before) != 0) return false;
  std::memcpy(kept.Bytes, &before, sizeof before);
  return true;
}

void RestoreInterrupt(const KeptInterruptHandling& kept) {
  struct sigaction before {};
  std::memcpy(&before, kept.Bytes, sizeof before);
  sigaction(SIGINT, &before, nullptr);
}

// With SIGPIPE ignored, write itself sets EPIPE, so errno needs no translation.
int FailedWriteErrno() { return errno; }

void IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

void EndByBrokenPipe() {
  // While SIGPIPE is still ignored, the raise below would do nothing.
  std::signal(SIGPIPE, SIG_DFL);
  std::raise(SIGPIPE);
  // Reached only if the raise did not end the process, for instance with SIGPIPE blocked; 128 + 13
  // gives the same 141.
  std::_Exit(128 + SIGPIPE);
}

}  // namespace offsweep
