// The host's asynchronous requests to the program, in host-neutral form. On a POSIX host they
// are signals; on Windows they are the console's control events, which arrive as the same
// numbers so that every layer above this one (the stop request, the walk's end message, the
// exit status) is the same on both:
//   SIGTERM, or the console's Ctrl-Break and system shutdown  -> TerminateSignal
//   SIGHUP, or the console window closed and the user logged off -> HangUpSignal
//   SIGINT, or the console's Ctrl-C                            -> ends the run unless ignored
#pragma once

#include <cstddef>

namespace offsweep {

// The numbers POSIX gives these signals, which the walk's end message shows.
constexpr int HangUpSignal = 1;
constexpr int TerminateSignal = 15;

// Called with TerminateSignal or HangUpSignal when the host asks the run to stop. On a POSIX
// host it runs as a signal handler, on Windows on the thread the console gives its events:
// it may only note the request.
using StopRequestHandler = void (*)(int signal);

// From now on a stop request calls `handler` (the walk ends after the entry in hand) instead
// of ending the process. Calls that a request interrupts are resumed.
void CatchStopRequests(StopRequestHandler handler);

// What the host had for the keyboard's interrupt (SIGINT, the console's Ctrl-C) before the
// run ignored it, kept by the caller until it is put back; only the host file reads it.
struct KeptInterruptHandling {
  alignas(std::max_align_t) unsigned char Bytes[256] = {};
};

// Ignores the keyboard's interrupt and keeps what was there in `kept`. False when the host
// refused, with nothing changed.
bool IgnoreInterrupt(KeptInterruptHandling& kept);
// Puts back what IgnoreInterrupt kept.
void RestoreInterrupt(const KeptInterruptHandling& kept);

// Output that nobody reads any more (a pipe closed by its reader) fails as a write instead of
// ending the process. Hosts whose writes fail that way anyway need nothing.
void IgnoreBrokenPipe();

// The errno of the output write that has just failed, EPIPE on every host when the reader has
// gone (a pipe closed by its reader, a console that was closed). Windows tells that by its own
// error (no data, pipe not connected, broken pipe) behind a run-time errno of EINVAL, so the
// caller asks here at once, before another call changes the thread's last error.
int FailedWriteErrno();

// Ends the process as a writer to a closed pipe ends by default (cat, grep): by SIGPIPE on a
// POSIX host, which the shell shows as status 141 (128 + 13); with that status on Windows,
// where no signal does it.
[[noreturn]] void EndByBrokenPipe();

}  // namespace offsweep
