#include "sweep/stderr_notes.h"

#include <cstdio>

#include "platform/runtime.h"

namespace offsweep {

namespace {

std::vector<std::string> Notes;
ExitProcedure KeptExitProc = nullptr;

void WriteNotesAtExit() {
  RunTime.ExitProc = KeptExitProc;
  std::fflush(stdout);
  for (const std::string& line : TakeStderrNotes()) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
  }
  std::fflush(stderr);
}

}  // namespace

void StartStderrNotes() {
  KeptExitProc = RunTime.ExitProc;
  RunTime.ExitProc = WriteNotesAtExit;
}

void NoteOnStderr(std::string line) { Notes.push_back(std::move(line)); }

std::vector<std::string> TakeStderrNotes() {
  std::vector<std::string> taken;
  taken.swap(Notes);
  return taken;
}

}  // namespace offsweep
