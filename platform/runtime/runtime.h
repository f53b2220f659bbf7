// The language run time: what the program takes from it as a compiled DOS program would. The heap
// (heap.h) has a fixed capacity and charges each request rounded up to 8 bytes, as the DOS heap
// does, so that memory runs out where it would on DOS; the chain of exit procedures runs at Halt,
// last installed first; typed files of fixed-size records go through the emulated DOS. No operation
// throws or returns an error: a typed-file failure leaves its code pending, and while a code is
// pending every typed-file operation does nothing, so that a caller checks once after a sequence.
// It sits on the emulated DOS, the machine (its critical-error handler on interrupt 24h) and the
// host (signals); the screen kit sits on it and owns the program's text output
// (platform/screen/text_output.h).
//
// This header: the chain of exit procedures and Halt, the pending input/output result, and
// typed files of fixed-size records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos_codes.h"

namespace offsweep {

// The run time's start at program start: the heap at its capacity, the pending result clear,
// its critical-error handler on interrupt 24h, which makes the interrupted DOS call fail
// (carry set, AX = 150 + code) instead of asking the user, and a broken pipe (SIGPIPE on a
// POSIX host) ignored for the run, so that a closed standard output never ends the program.
void StartRunTime();

// ---- Exit procedures -------------------------------------------------------------------
// The head of the chain. A unit that installs an exit procedure keeps the old head and puts
// its own; when its procedure runs it puts the kept head back, which hands over to it.
using ExitProcedure = void (*)();

// Runs the chain (each procedure is taken off the head before it is called, until the head
// is empty), flushes the text output, and ends the process with `code`.
[[noreturn]] void Halt(int code);

// Runs the chain without ending the process (used by Halt; tests call it directly).
void RunExitProcedures();

// The ordinary end of the process after the chain has run: standard output flushed, then
// exit with `code`.
[[noreturn]] void EndProcess(int code);

// ---- Pending input/output result ---------------------------------------------------------
// Codes: 2 file not found, 3 path not found, 5 access denied, 100 read past end,
// 103 file not open, 152 drive not ready; otherwise 150 + critical error code.
constexpr uint16_t IOResultReadPastEnd = 100;
constexpr uint16_t IOResultFileNotOpen = 103;
constexpr uint16_t IOResultDriveNotReady = CriticalErrorBase + CriticalDriveNotReady;
uint16_t IOResult();                     // reads and clears the pending result
void SetPendingIOResult(uint16_t code);  // for tests
bool IOResultPending();                  // a result is pending (does not clear it)

// ---- Typed files -------------------------------------------------------------------------
// A file of fixed-size records, reached through the emulated DOS. While a result is pending,
// every typed-file operation does nothing (as the run time does until IOResult is read).

struct TypedFile {
  uint16_t Handle = 0;
  bool IsOpen = false;
  uint16_t RecordSize = 0;
  std::string Name;
};

// ---- The run time's state -----------------------------------------------------------------
// One plain record with one instance, named in full at every use (RunTime.ExitProc).
struct RuntimeState {
  ExitProcedure ExitProc = nullptr;  // the head of the exit chain
  // How Halt ends the process after the chain has run. Tests that drive the program
  // in-process replace it with a function that throws, so that a halt can be observed.
  void (*HaltTerminate)(int code) = EndProcess;
  uint8_t FileMode = AccessReadWrite;  // access mode for ResetFile (dos_codes.h)
  uint16_t PendingResult = 0;          // the pending input/output result; 0 is none
};
extern RuntimeState RunTime;

// Binds `name` to the file, which is then closed (a file still open is closed first, so that
// its handle is not lost). Never fails and never sets a pending result.
void AssignFile(TypedFile& file, std::string_view name);
// Opens the existing named file in RunTime.FileMode for records of `recordSize` bytes; an open file
// is closed first. On failure the file stays closed and the DOS code is pending.
void ResetFile(TypedFile& file, uint16_t recordSize);
// Positions the file at `record` (byte record * RecordSize). Not open gives 103; a negative
// record, or a position beyond the signed 32-bit range, gives SeekOutOfRange without a DOS
// call; a failed DOS seek leaves its code pending.
constexpr uint16_t SeekOutOfRange = DosSeekError;
void SeekFile(TypedFile& file, int32_t record);
// Reads one record into `record`, which must hold RecordSize bytes; never more is written.
// Fewer bytes than a record at the end of the file gives 100 and leaves the rest unchanged;
// not open gives 103; a failed DOS read leaves its code pending.
void ReadFile(TypedFile& file, void* record);
// Closes the file. One that is not open gives 103; a failed close leaves its code pending
// and the file open, so that the handle is not forgotten.
void CloseFile(TypedFile& file);

}  // namespace offsweep
