// What the console renderer (Windows) keeps between repaints: the console's own screen buffer
// and the run's, how it draws, what the console shows so far and the repaint pace. A field of
// the screen kit's record (ScreenKit.Console); only the console renderer
// (screen_console_windows.cpp) writes it, and the pure drawing (terminal_sequences.h) reads
// the frame. The handles are the console's HANDLEs, kept as what they are, pointers.
#pragma once

#include "platform/screen/screen_cell.h"
#include "platform/screen/terminal_pacing.h"

namespace offsweep {

// How the console shows the screen: its size (the part of the screen that fits is shown, as
// FirstShownRow picks it) and whether attributes are colours or, without them, reverse video
// and bold.
struct ConsoleLook {
  int Rows = ScreenRows;
  int Columns = ScreenColumns;
  bool Colour = true;
};

// What the console shows now, as far as the sequences sent so far have drawn it. A frame not
// yet drawn (or one whose console changed size) makes the next repaint draw every row.
struct ConsoleFrame {
  bool Drawn = false;
  ConsoleLook Look;
  int FirstRow = 0;  // the screen row (0-based) on the console's first row
  ScreenCell Cells[ScreenRows][ScreenColumns];
};

enum class ConsoleWay { None, Sequences, CellBuffer };

struct ConsoleState {
  void* Output = nullptr;  // the console's own screen buffer; nullptr while not started
  void* Buffer = nullptr;  // the run's buffer, active while it is drawn; nullptr while none
  ConsoleWay Way = ConsoleWay::None;
  bool Started = false;
  bool StartFailed = false;
  bool Stopped = false;
  bool Colour = true;
  ConsoleFrame Frame;
  RepaintPacer Pacer;
};

}  // namespace offsweep
