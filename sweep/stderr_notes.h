// Lines for standard error, held back until the program ends: while the full screen is up a
// line written to the terminal would be painted over (or lost with the alternate screen), so
// they are written at exit, after the screen kit has given the terminal back and after
// standard output has been flushed.
#pragma once

#include <string>
#include <vector>

#include "platform/runtime/runtime.h"

namespace offsweep {

// The lines held back and the exit procedure the notes' own hands over to (Sweep.Notes).
struct StderrNotes {
  std::vector<std::string> Lines;
  ExitProcedure KeptExitProc = nullptr;
};

// Chains the exit procedure that writes the lines. Called before the screen kit starts, so
// that it runs after the kit's exit procedure.
void StartStderrNotes();

// Adds a line (without its line end).
void NoteOnStderr(std::string line);

// Hands over the lines not written yet and forgets them (the exit procedure and tests).
std::vector<std::string> TakeStderrNotes();

}  // namespace offsweep
