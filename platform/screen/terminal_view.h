// Which part of the 80 x 25 screen a smaller terminal shows. A terminal of 25 rows or more
// shows the screen from its top row. A shorter one shows as many rows as it has, moved down
// just far enough that the lowest row holding anything is its last: during a sweep that is
// the status rows at the bottom, at the end (the window cleared, the disclaimer at the top)
// the top rows again. Columns are always shown from the left.
#pragma once

#include "platform/screen/screen.h"

namespace offsweep {

// The 0-based screen row shown on the terminal's first row.
int FirstShownRow(const ScreenModel& screen, int terminalRows);

}  // namespace offsweep
