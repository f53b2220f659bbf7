// The journal's file, through the DOS service table as every file of the program: opened for
// appending (made when it is not there yet), written in pieces and committed, or read whole.
// The name is a DOS name as the store's are: a journal that does not exist yet is made with
// its last component upper-cased. Every failure comes back as a text for a person; nothing
// throws and no handle is left open on any path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace offsweep {

struct JournalFile {
  uint16_t Handle = 0;
  bool IsOpen = false;
  // The file's last byte is no line end (a line cut short by an earlier failure): the next
  // append starts a line of its own.
  bool EndsInsideLine = false;
};

// Opens `name` for appending, making it when it is missing. False, with `error` saying why
// ("access denied"), when it cannot be opened or made.
bool OpenJournalForAppending(std::string_view name, JournalFile& file, std::string& error);

// Appends `bytes` at the end of the file and commits it (DOS 68h), so that they are on disk
// when this returns true. False, with `error`, when a write fell short (a full disk) or a
// call failed; what was written before the failure may stay.
bool AppendToJournal(JournalFile& file, std::string_view bytes, std::string& error);

// Closes the file. Nothing is pending after a commit, so a close that fails loses nothing; the
// file then stays open (the system closes it at exit) and a later call may try again.
void CloseJournal(JournalFile& file);

// A host path as the emulated DOS can open it while it looks from host directory `base`. DOS
// names carry no drive on the host, so a name with one (D:\BBS\MARKS.LOG on Windows) is made
// relative to `base`; with `fromCurrent` every name is (a relative one taken from the current
// directory), for a program whose DOS looks from another directory than the one it runs in.
// A name that cannot be made relative (another drive) is left as it is, and its open fails.
std::string JournalDosName(const std::string& name, const std::string& base, bool fromCurrent);

// Reads the whole file into `bytes`. False, with `error`, when it cannot be opened or read.
bool ReadJournal(std::string_view name, std::string& bytes, std::string& error);

}  // namespace offsweep
