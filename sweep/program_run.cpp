#include "sweep/program_run.h"

#include <string>

#include "engine/engine.h"
#include "platform/dos_functions.h"
#include "platform/dos_service_table.h"
#include "platform/heap.h"
#include "platform/registers.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "sweep/process_entry.h"
#include "sweep/sweep_state.h"
#include "sweep/walk_step.h"

namespace {

constexpr std::string_view AreaFileName = "..\\Filearea.dat";
constexpr std::string_view DataFileName = "ALLFILES.DAT";
constexpr std::string_view IndexFileName = "ALLFILES.IX";
constexpr std::string_view StoreBaseName = "ALLFILES";

constexpr std::string_view DisclaimerLines[] = {
    "Quenby Systems is in no way responsible for your data loss caused",
    "by this program or any of our software.  We have tried to provide",
    "you with a full-functioning program, but everyone's system is ",
    "different.  If you have troubles, drop us SASE to:",
};
constexpr std::string_view MakerAddress = "Quenby Systems, P.O. Box 1701, Harrisburg, PA 17105";

// The first of the three files that is missing ends the run with its own message.
struct RequiredFile {
  std::string_view Name;
  std::string_view MissingMessage;
};
constexpr RequiredFile RequiredFiles[] = {
    {AreaFileName, "Your FILEAREA.DAT file must be in the parent dir"},
    {DataFileName, "ALLFILES.DAT not found"},
    {IndexFileName, "ALLFILES.IX not found"},
};

void WriteDisclaimer() {
  for (std::string_view line : DisclaimerLines) WriteLine(line);
  WriteText(MakerAddress);
}

// Closes the store and the area file after the walk (results not looked at).
void EndWalk() {
  ClearWindow();
  CloseStore(FileList);
  CloseFile(AreaFile);
}

}  // namespace

int32_t ComputeHeapReserve(uint32_t freeBytes) {
  int64_t free = freeBytes;
  if (free - 10000 > 200000) return static_cast<int32_t>(free - 200000);
  return 10000;
}

bool FileExists(std::string_view name) {
  std::string asciiz(name);                      // DOS takes the name NUL-terminated
  Registers regs = RegistersFor(DosAttributes);  // AL = 0: get the attributes
  regs.Pointer = asciiz.data();
  ServiceTable.DosCall(regs);
  return !CarrySet(regs);
}

bool OpenFileList() {
  for (int attempt = 0; attempt < OpenAttempts; ++attempt) {
    bool networked = IsNetworked();
    OpenStore(FileList, StoreBaseName, false, false, false, networked);
    if (LastOk) return true;
  }
  return false;
}

uint16_t WalkFileList() {
  // The first pass may fail (or clear KeepWalking) without ending the walk: the next pass
  // steps again.
  if (WalkStep()) ProcessEntry(ReadBuffer);
  KeepWalking = true;
  if (StopRequested()) return 0;
  for (;;) {
    PrevName.Assign(FileNameOf(ReadBuffer));
    if (!WalkStep()) return LastResult == ResultEndOfKey ? 0 : LastResult;
    ProcessEntry(ReadBuffer);
    if (!LastOk) return LastResult;
    if (!KeepWalking || StopRequested()) return 0;
  }
}

void RunProgram() {
  ResetSweepState();
  SetCheckBreak(false);
  ClearWindow();
  SetWindow(1, 2, ScreenColumns, ScreenRows);
  WalkKey = 2;

  for (const RequiredFile& file : RequiredFiles) {
    if (!FileExists(file.Name)) {
      WriteText(file.MissingMessage);
      Halt(0);
    }
  }

  AssignFile(AreaFile, AreaFileName);
  ResetFile(AreaFile, static_cast<uint16_t>(FileAreaRecordLength));

  HeapReserve = ComputeHeapReserve(HeapFreeTotal());
  InitEngine(false, HeapReserve, 0);
  if (!LastOk) {
    WriteLine("Error:  " + std::to_string(LastResult));
    Halt(0);
  }

  if (!OpenFileList()) {
    WriteLine("Files could not be opened. Program aborting. ");
    Halt(0);
  }

  // The buffers hold exactly one 2339-byte record: a store of another record length is
  // closed again before any record is read or written, and without its header written back,
  // so that "nothing was changed" holds to the byte.
  int32_t recordLength = StoreRecordLength(FileList);
  if (recordLength != SweptRecordLength) {
    CloseStoreUnwritten(FileList);
    CloseFile(AreaFile);
    WriteLine(std::string(DataFileName) + " holds records of " + std::to_string(recordLength) +
              " bytes, not " + std::to_string(SweptRecordLength) + "; nothing was changed.");
    WriteDisclaimer();
    Halt(0);
  }

  SetResumeByKey(FileList, 1, true);
  SetResumeByKey(FileList, 2, true);
  RewindKey(FileList, WalkKey);
  PrevArea = 1;
  CurrentRecNo = 0;
  CurrentKeyText = KeyText{};

  // A rewind that fails (key 2 missing from a store of one key, for instance) sweeps nothing:
  // that is said, as for a walk that stops early, so that the disclaimer alone always means
  // a list swept to its end. The store is left to the engine's exit handler.
  uint16_t stoppedBy = LastResult;
  if (LastOk) {
    stoppedBy = WalkFileList();
    EndWalk();
  }
  if (stoppedBy != 0) WriteLine("Sweep stopped early: engine error " + std::to_string(stoppedBy));

  WriteDisclaimer();
  Halt(0);
}
