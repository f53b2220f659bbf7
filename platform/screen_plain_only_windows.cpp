// The screen on Windows until it has a renderer for the console: always the plain one (text
// output to standard output, screen-only actions showing nothing). No stop signal is taken.
#include "platform/screen.h"

namespace offsweep {

const ScreenRenderer* ChooseScreenRenderer() { return PlainRenderer(); }

bool StopRequested() { return ScreenKit.StopSignalNumber != 0; }

int StopSignal() { return ScreenKit.StopSignalNumber; }

}  // namespace offsweep
