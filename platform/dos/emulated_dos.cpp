#include "platform/dos/emulated_dos.h"

#include "platform/dos/dos_file_lock.h"
#include "platform/dos/dos_functions.h"
#include "platform/dos/dos_state.h"
#include "platform/dos/emulated_dos_errors.h"
#include "platform/dos/emulated_dos_faults.h"
#include "platform/dos/emulated_dos_files.h"
#include "platform/dos/emulated_dos_handles.h"
#include "platform/dos/emulated_dos_host.h"
#include "platform/dos/emulated_dos_names.h"
#include "platform/machine/interrupt_vectors.h"

namespace offsweep {

namespace {

bool TakesHandle(uint8_t function) {
  switch (function) {
    case DosClose:
    case DosRead:
    case DosWrite:
    case DosSeek:
    case DosDuplicate:
    case DosCommit:
      return true;
    default:
      return false;
  }
}

bool TakesName(uint8_t function) {
  return function == DosCreate || function == DosOpen || function == DosDelete ||
         function == DosAttributes;
}

bool MovesBytes(uint8_t function) { return function == DosRead || function == DosWrite; }

// Which kind of disk access a function makes, for a critical error raised on it.
HostAccess AccessOf(uint8_t function) {
  switch (function) {
    case DosCreate:
    case DosClose:
    case DosWrite:
    case DosDelete:
    case DosCommit:
      return HostAccess::Write;
    default:
      return HostAccess::Read;
  }
}

DosTraceEntry BeginTraceEntry(const Registers& regs, uint8_t function) {
  DosTraceEntry entry;
  entry.Function = function;
  entry.SubFunction = LowByte(regs.AX);
  if (TakesHandle(function)) {
    entry.Handle = regs.BX;
    if (const auto file = LookupDosHandle(regs.BX)) {
      entry.Name = file->Name;
      entry.Position = file->Position;
    }
  }
  if (TakesName(function)) ReadDosName(regs.Pointer, entry.Name);
  if (MovesBytes(function)) entry.Count = regs.CX;
  return entry;
}

// Every function but the three of the per-record path. Kept out of line: the flattened walk
// step and record write would otherwise compile each of these into themselves, which made
// every whole-program link of the sweep take twenty seconds (minutes for Windows) instead of
// two, for not one instruction fewer per entry.
[[gnu::noinline]] void RunOtherDosFunction(Registers& regs, uint8_t function) {
  switch (function) {
    case DosSetVector:
      SetInterruptVector(LowByte(regs.AX),
                         InterruptVector{FarPointer{regs.DS, regs.DX}, regs.Handler});
      return SucceedDosCall(regs);
    case DosGetVersion:
      regs.AX = static_cast<uint16_t>((Dos.VersionMinor << 8) | Dos.VersionMajor);
      regs.BX = 0;
      regs.CX = 0;
      return SucceedDosCall(regs);
    case DosGetVector: {
      const InterruptVector vector = GetInterruptVector(LowByte(regs.AX));
      regs.ES = vector.Address.Segment;
      regs.BX = vector.Address.Offset;
      regs.Handler = vector.Handler;
      return SucceedDosCall(regs);
    }
    case DosCreate:
      return DosCreateFile(regs);
    case DosOpen:
      return DosOpenFile(regs);
    case DosClose:
      return DosCloseHandle(regs);
    case DosDelete:
      return DosDeleteFile(regs);
    case DosAttributes:
      return DosGetAttributes(regs);
    case DosDuplicate:
      return DosDuplicateHandle(regs);
    case DosCommit:
      return DosCommitHandle(regs);
    default:
      return FailDosCall(regs, DosInvalidFunction);
  }
}

// The seek, read and write that every record and page costs come first.
void RunDosFunction(Registers& regs, uint8_t function, uint16_t transferLimit) {
  switch (function) {
    case DosRead:
      return DosReadHandle(regs, transferLimit);
    case DosWrite:
      return DosWriteHandle(regs, transferLimit);
    case DosSeek:
      return DosSeekHandle(regs);
    default:
      return RunOtherDosFunction(regs, function);
  }
}

// Runs the call under a fault that fires at it.
void RunFaultedFunction(Registers& regs, uint8_t function, const DosFault& fault) {
  switch (fault.Kind) {
    case DosFaultKind::None:
      return RunDosFunction(regs, function, 0xFFFF);
    case DosFaultKind::DosError:
      return FailDosCall(regs, fault.Code);
    case DosFaultKind::ShortCount:
      if (!MovesBytes(function)) return FailDosCall(regs, DosAccessDenied);
      return RunDosFunction(regs, function, fault.Code);
    case DosFaultKind::CriticalError: {
      const auto code = static_cast<uint8_t>(fault.Code);
      switch (RaiseCriticalError(code, AccessOf(function))) {
        case CriticalAnswer::Retry:
          return RunDosFunction(regs, function, 0xFFFF);
        case CriticalAnswer::Ignore:
          // Only a transfer can be ignored (it moves nothing); a call that must deliver a
          // handle, attributes or an effect fails instead.
          if (MovesBytes(function)) {
            regs.AX = 0;
            return SucceedDosCall(regs);
          }
          break;
        case CriticalAnswer::Fail:
          break;
      }
      return FailDosCall(regs, static_cast<uint16_t>(CriticalErrorBase + code));
    }
  }
}

// A call made while a fault is armed or the trace is on.
void RunWatchedCall(Registers& regs, uint8_t function) {
  const bool tracing = DosTraceActive();
  DosTraceEntry entry;
  if (tracing) entry = BeginTraceEntry(regs, function);
  RunFaultedFunction(regs, function, TakeDosFault(function));
  if (tracing) {
    entry.Failed = CarrySet(regs);
    RecordDosTrace(entry);
  }
}

}  // namespace

void EmulatedDosCall(Registers& regs) {
  CountDosCall();
  const uint8_t function = HighByte(regs.AX);
  if (Dos.CallsWatched) return RunWatchedCall(regs, function);
  RunDosFunction(regs, function, 0xFFFF);
}

void SetDosVersion(uint8_t major, uint8_t minor) {
  Dos.VersionMajor = major;
  Dos.VersionMinor = minor;
}

void SetDosCurrentDirectory(const std::string& hostPath) {
  Dos.CurrentDirectory.assign(hostPath.begin(), hostPath.end());
}

// The emulated DOS's record (dos_state.h) and its reset.
constinit DosState Dos;

void ResetEmulatedDos() {
  // The record holds host descriptors; they are given back before it is dropped.
  CloseDosHandles();
  UnlockHostFile();
  Dos = DosState{};
}

}  // namespace offsweep
