// The plain and silent renderers, the choice of renderer, Ctrl-Break handling and the kit's
// start-up. The plain renderer is for output that is not a terminal: it passes the program's
// text to standard output as it is written, with '\n' for each CR LF line end, and shows
// nothing of what only changes the screen (direct writes, clearing, scrolling).
#include <csignal>
#include <cstdio>
#include <string>

#include "platform/runtime.h"
#include "platform/screen.h"

namespace {

// A CR at the end of one piece of output may be the first half of a line end whose LF comes
// with the next piece.
bool CarriageReturnHeld = false;

void PlainOutput(std::string_view bytes) {
  std::string shown;
  shown.reserve(bytes.size() + 1);
  for (char c : bytes) {
    if (CarriageReturnHeld) {
      CarriageReturnHeld = false;
      if (c == '\n') {
        shown += '\n';
        continue;
      }
      shown += '\r';
    }
    if (c == '\r') {
      CarriageReturnHeld = true;
    } else {
      shown += c;
    }
  }
  if (!shown.empty()) std::fwrite(shown.data(), 1, shown.size(), stdout);
}

void PlainChanged() {}

void PlainStop() {
  if (CarriageReturnHeld) {
    CarriageReturnHeld = false;
    std::fputc('\r', stdout);
  }
  std::fflush(stdout);
}

void SilentOutput(std::string_view) {}
void SilentChanged() {}
void SilentStop() {}

const ScreenRenderer Plain = {PlainOutput, PlainChanged, PlainStop};
const ScreenRenderer Silent = {SilentOutput, SilentChanged, SilentStop};

const ScreenRenderer* InUse = &Plain;

// SIGINT's disposition from before the check was switched off; valid while BreakIgnored.
struct sigaction KeptInterruptAction;
bool BreakIgnored = false;

ExitProcedure KeptExitProc = nullptr;
bool KitChained = false;

void ScreenKitExit() {
  ExitProc = KeptExitProc;
  KitChained = false;
  if (InUse != nullptr && InUse->Stop != nullptr) InUse->Stop();
  SetCheckBreak(true);
}

}  // namespace

void SetScreenRenderer(const ScreenRenderer* renderer) { InUse = renderer; }
const ScreenRenderer* CurrentScreenRenderer() { return InUse; }
const ScreenRenderer* PlainRenderer() { return &Plain; }
const ScreenRenderer* SilentRenderer() { return &Silent; }

void SetCheckBreak(bool on) {
  Screen.CheckBreak = on;
  if (!on && !BreakIgnored) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (sigaction(SIGINT, &ignore, &KeptInterruptAction) == 0) BreakIgnored = true;
  } else if (on && BreakIgnored) {
    sigaction(SIGINT, &KeptInterruptAction, nullptr);
    BreakIgnored = false;
  }
}

// A second start while the kit's exit procedure is still chained does not chain it again (it
// would become its own successor and the chain would never end).
void StartScreenKit() {
  SetScreenRenderer(ChooseScreenRenderer());
  if (KitChained) return;
  KeptExitProc = ExitProc;
  ExitProc = ScreenKitExit;
  KitChained = true;
}
