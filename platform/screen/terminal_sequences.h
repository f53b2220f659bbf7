// Screen memory as virtual-terminal sequences: the text that draws the 80 x 25 screen on a
// console or terminal that takes the common ANSI controls (cursor position, 16-colour SGR,
// the alternate screen, auto-wrap and cursor visibility). Pure: the caller writes the text.
// A repaint sends only the rows that differ from what the frame says the console shows.
#pragma once

#include <string>

#include "platform/screen/console_state.h"
#include "platform/screen/screen.h"

namespace offsweep {

// The rows and columns of the screen that `look` shows: its size, cut to the screen's.
int ShownRows(const ConsoleLook& look);
int ShownColumns(const ConsoleLook& look);

// Switches to the alternate screen (the console's own contents come back at the end), hides
// the cursor and turns auto-wrap off, so that the screen's last cell never scrolls it.
std::string ConsoleStartSequences();
// Undoes ConsoleStartSequences: default attributes, auto-wrap and cursor back, the console's
// own screen back.
std::string ConsoleStopSequences();

// The sequences that bring the console from `frame` to `screen`, in UTF-8: each row that
// changed is drawn whole from its first column, its characters as CP437's Unicode forms and
// its attributes as SGR colours; the frame then holds what is shown. Empty when nothing
// changed. A look that differs from the frame's clears the console and draws every row.
std::string RepaintSequences(const ScreenModel& screen, ConsoleFrame& frame,
                             const ConsoleLook& look);

// The SGR sequence that selects `attr` (reset first, so that nothing of the previous
// attribute stays): PC colours as the 16 ANSI colours, bright halves as 90-97 / 100-107;
// without colour a non-black background as reverse video and a bright foreground as bold.
std::string AttributeSequence(uint8_t attr, bool colour);

}  // namespace offsweep
