// The plain and silent renderers, the choice of renderer, Ctrl-Break handling and the kit's
// start-up. The plain renderer is for output that is not a terminal: it passes the program's
// text to standard output as it is written, with '\n' for each CR LF line end, and shows
// nothing of what only changes the screen (direct writes, clearing, scrolling). Its output
// always ends with a line end.
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/host/host_signals.h"
#include "platform/runtime/runtime.h"
#include "platform/screen/screen.h"
#include "platform/screen/terminal_renderer.h"

namespace offsweep {

namespace {

void ShowPlain(std::string_view shown) {
  if (shown.empty()) return;
  ScreenKit.PlainLineOpen = shown.back() != '\n';
  errno = 0;
  if (std::fwrite(shown.data(), 1, shown.size(), stdout) != shown.size() &&
      ScreenKit.PlainWriteErrno == 0) {
    const int error = FailedWriteErrno();
    ScreenKit.PlainWriteErrno = error != 0 ? error : EIO;
  }
}

void PlainOutput(std::string_view bytes) {
  std::string shown;
  shown.reserve(bytes.size() + 1);
  for (char c : bytes) {
    if (ScreenKit.CarriageReturnHeld) {
      ScreenKit.CarriageReturnHeld = false;
      if (c == '\n') {
        shown += '\n';
        continue;
      }
      shown += '\r';
    }
    if (c == '\r') {
      ScreenKit.CarriageReturnHeld = true;
    } else {
      shown += c;
    }
  }
  ShowPlain(shown);
}

void PlainChanged() {}

void PlainStop() {
  if (ScreenKit.CarriageReturnHeld) {
    ScreenKit.CarriageReturnHeld = false;
    ShowPlain("\r");
  }
  if (ScreenKit.PlainLineOpen) ShowPlain("\n");
  FlushPlainOutput();
}

void SilentOutput(std::string_view) {}
void SilentChanged() {}
void SilentStop() {}

const ScreenRenderer Silent = {SilentOutput, SilentChanged, SilentStop};

}  // namespace

const ScreenRenderer PlainScreenRenderer = {PlainOutput, PlainChanged, PlainStop};

int FlushPlainOutput() {
  errno = 0;
  if (std::fflush(stdout) != 0 && ScreenKit.PlainWriteErrno == 0) {
    const int error = FailedWriteErrno();
    ScreenKit.PlainWriteErrno = error != 0 ? error : EIO;
  }
  return ScreenKit.PlainWriteErrno;
}
ScreenState ScreenKit;

namespace {

void ScreenKitExit() {
  RunTime.ExitProc = ScreenKit.KeptExitProc;
  ScreenKit.KitChained = false;
  if (ScreenKit.Renderer != nullptr && ScreenKit.Renderer->Stop != nullptr)
    ScreenKit.Renderer->Stop();
  SetCheckBreak(true);
}

}  // namespace

void SetScreenRenderer(const ScreenRenderer* renderer) { ScreenKit.Renderer = renderer; }
const ScreenRenderer* CurrentScreenRenderer() { return ScreenKit.Renderer; }
const ScreenRenderer* PlainRenderer() { return &PlainScreenRenderer; }
const ScreenRenderer* SilentRenderer() { return &Silent; }

void SetCheckBreak(bool on) {
  ScreenKit.Model.CheckBreak = on;
  if (!on && !ScreenKit.BreakIgnored) {
    ScreenKit.BreakIgnored = IgnoreInterrupt(ScreenKit.KeptInterrupt);
  } else if (on && ScreenKit.BreakIgnored) {
    RestoreInterrupt(ScreenKit.KeptInterrupt);
    ScreenKit.BreakIgnored = false;
  }
}

// A second start while the kit's exit procedure is still chained does not chain it again (it
// would become its own successor and the chain would never end).
void ResetScreenKit() {
  SetCheckBreak(true);
  ScreenKit = ScreenState{};
}

void StartScreenKit() {
  SetScreenRenderer(ChooseScreenRenderer());
  if (ScreenKit.KitChained) return;
  ScreenKit.KeptExitProc = RunTime.ExitProc;
  RunTime.ExitProc = ScreenKitExit;
  ScreenKit.KitChained = true;
}

// ---- The choice of renderer and the stop request raised by SIGTERM / SIGHUP (on Windows the
// console's Ctrl-Break and close events) ---------------------------------------------------
void NoteStopRequest(int signal) {
  if (ScreenKit.StopSignalNumber == 0) ScreenKit.StopSignalNumber = signal;
}

const ScreenRenderer* ChooseScreenRenderer() {
  CatchStopRequests(NoteStopRequest);
  return TerminalUsable() ? TerminalRenderer() : PlainRenderer();
}

bool StopRequested() { return ScreenKit.StopSignalNumber != 0; }

int StopSignal() { return ScreenKit.StopSignalNumber; }

}  // namespace offsweep
