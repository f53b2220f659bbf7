/*
 * Queues lines in Sweep.Notes and prints them from an exit procedure linked into the
 * RunTime.ExitProc chain.
 */
#include "sweep/stderr_notes.h"

#include <cstdio>

#include "platform/host/host_text_output.h"
#include "platform/runtime/runtime.h"
#include "sweep/sweep_state.h"

namespace offsweep {

namespace {

void WriteNotesAtExit() {
  // Relinks the earlier procedure first, so that the exit chain can go on to it.
  RunTime.ExitProc = Sweep.Notes.KeptExitProc;
  std::fflush(stdout);
  for (const std::string& line : TakeStderrNotes()) {
    WriteStandardText(stderr, line + "\n");
  }
  std::fflush(stderr);
}

}  // namespace

void StartStderrNotes() {
  Sweep.Notes.KeptExitProc = RunTime.ExitProc;
  RunTime.ExitProc = WriteNotesAtExit;
}

void NoteOnStderr(std::string line) { Sweep.Notes.Lines.push_back(std::move(line)); }

std::vector<std::string> TakeStderrNotes() {
  std::vector<std::string> taken;
  // The swap empties the shared list, so no line is handed over twice.
  taken.swap(Sweep.Notes.Lines);
  return taken;
}

}  // namespace offsweep
