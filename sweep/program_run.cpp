#include "sweep/program_run.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "engine/save_file_verdict.h"
#include "filelist/file_area_format.h"
#include "filelist/file_list_format.h"
#include "filelist/file_list_record.h"
#include "filelist/journal_file.h"
#include "filelist/text_encoding.h"
#include "platform/dos/dos_file_facts.h"
#include "platform/dos/dos_file_lock.h"
#include "platform/dos/dos_functions.h"
#include "platform/dos/dos_service_table.h"
#include "platform/host/host_clock.h"
#include "platform/machine/registers.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"
#include "platform/screen/screen.h"
#include "platform/screen/text_output.h"
#include "sweep/exit_status.h"
#include "sweep/held_lengths.h"
#include "sweep/journal_batch.h"
#include "sweep/open_failure_reason.h"
#include "sweep/process_entry.h"
#include "sweep/run_failure_note.h"
#include "sweep/stderr_notes.h"
#include "sweep/summary_json.h"
#include "sweep/sweep_state.h"
#include "sweep/sweep_summary.h"
#include "sweep/walk_step.h"
#include "sweep/walk_tally.h"

namespace offsweep {

namespace {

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
  CloseStore(Sweep.FileList);
  CloseFile(Sweep.AreaFile);
}

// What the run's end reports, filled in by the steps as the run goes: a local of RunProgram,
// passed along, so that nothing of one run is left for the next in the same process.
struct RunReport {
  HostInstant Start;  // when the run began, for the summaries
  bool SummaryJson = false;
  bool Journal = false;  // --journal was given
  bool Walked = false;   // the walk began; End says how it ended
  WalkEnd End;
  std::string Failure;  // what the line on standard error said, if anything
};

// The lines the journal received; a dry run writes none and counts those a sweep would write.
uint32_t JournalEntriesToReport() {
  return Sweep.DryRun ? Sweep.Tally.NewlyMarked : Sweep.Journal.Received;
}

void NoteFailure(RunReport& report, const std::string& what) {
  report.Failure = what;
  NoteRunFailure(what);
}

RunTiming TimingOf(const RunReport& report) {
  return RunTiming{LocalIso8601(report.Start), SecondsBetween(report.Start, HostNow())};
}

[[noreturn]] void EndRun(const RunReport& report, RunOutcome outcome) {
  EndJournal();
  const int exitCode = ExitCodeFor(outcome, Sweep.ExitStatusAsked);
  if (report.SummaryJson) {
    SummaryFacts facts;
    facts.StoreDirectory = StoreDirectoryShown();
    facts.DryRun = Sweep.DryRun;
    facts.Walked = report.Walked;
    facts.ExitStatus = exitCode;
    facts.Failure = report.Failure;
    const RunTiming timing = TimingOf(report);
    facts.Started = timing.Started;
    facts.Seconds = timing.Seconds;
    facts.Journal = report.Journal;
    facts.JournalEntries = JournalEntriesToReport();
    NoteOnStderr(SummaryJsonLine(Sweep.Tally, report.End, facts));
  }
  Halt(exitCode);
}

// SIGTERM or SIGHUP ends a wait for the lock as it ends a walk.
bool StopWaitingForLock() { return StopRequested(); }

std::string SecondsText(double seconds) {
  std::string text = std::to_string(seconds);
  text.erase(text.find_last_not_of('0') + 1);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

RunOutcome OutcomeOf(const WalkEnd& end) {
  if (WalkedToEnd(end)) return RunOutcome::WalkedToEnd;
  return end.Kind == WalkEndKind::Interrupted ? RunOutcome::Interrupted : RunOutcome::EngineError;
}

WalkEnd StoppedBy(uint16_t code) { return WalkEnd{WalkEndKind::EngineError, code, 0, 0, {}}; }

WalkEnd JournalStopped() { return WalkEnd{WalkEndKind::JournalNotWritten, 0, 0, 0, {}}; }

WalkEnd Interrupted() { return WalkEnd{WalkEndKind::Interrupted, 0, StopSignal(), 0, {}}; }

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
    OpenStore(Sweep.FileList, StoreBaseName, Sweep.DryRun, false, false, networked);
    if (Outcome.LastOk) return true;
  }
  return false;
}

WalkEnd WalkFileList() {
  // The first pass may fail without ending the walk: the next pass steps again.
  if (WalkStep()) ProcessEntry(Sweep.ReadBuffer);
  if (Sweep.Journal.Failed) return JournalStopped();
  if (StopRequested()) return Interrupted();
  for (;;) {
    PassEntry(Sweep.Walk, Sweep.ReadBuffer);
    if (!WalkStep())
      return Outcome.LastResult == ResultEndOfKey ? WalkEnd{} : StoppedBy(Outcome.LastResult);
    ProcessEntry(Sweep.ReadBuffer);
    if (!Outcome.LastOk) return StoppedBy(Outcome.LastResult);
    if (Sweep.Journal.Failed) return JournalStopped();
    if (!Sweep.Walk.KeepWalking) {
      return WalkEnd{WalkEndKind::AreaFellBack, 0, 0, Sweep.CurrentRecNo,
                     std::string(FileNameOf(Sweep.ReadBuffer))};
    }
    if (StopRequested()) return Interrupted();
  }
}

namespace {

// Puts the sweep's state back to a run's start and sets up the screen for `options`.
void BeginRun(const RunOptions& options) {
  ResetSweepState();
  ResetWalkTally();
  TakeStderrNotes();  // lines of an earlier run in the same process are not this run's
  Sweep.DryRun = options.DryRun;
  Sweep.ExitStatusAsked = options.ExitStatus;
  const bool batchHeld = options.HeldLengthBatch >= 1 && options.HeldLengthBatch <= HeldLengthLimit;
  Sweep.Held.Batch = batchHeld ? options.HeldLengthBatch : HeldLengthLimit;
  if (Sweep.DryRun) {
    // The list is text for a reader or a script, whatever standard output is; the area file
    // is opened for reading only, as the store is.
    SetScreenRenderer(PlainRenderer());
    RunTime.FileMode = 0;
  }
  if (options.Quiet) SetScreenRenderer(SilentRenderer());
  SetCheckBreak(false);
  ClearWindow();
  SetWindow(1, 2, ScreenColumns, ScreenRows);
  Sweep.WalkKey = SweptKey;
}

// The first of the three files that is missing is said, and the run goes no further.
bool RequiredFilesFound(RunReport& report) {
  for (const RequiredFile& file : RequiredFiles) {
    // A directory of the area file's name holds no area records: the run has none.
    const bool isAreaDirectory =
        file.Name == AreaFileName && FileExists(file.Name) && !LookAtHostFile(file.Name).Regular;
    if (!FileExists(file.Name) || isAreaDirectory) {
      WriteText(file.MissingMessage);
      NoteFailure(report, MissingFileReason(file.Name));
      return false;
    }
  }
  return true;
}

// One run at a time on a store: a sweep holds the data file's lock alone, dry runs share it.
bool StoreLockTaken(const RunOptions& options, RunReport& report) {
  HostLockWait wait;
  if (options.WaitForLock) wait = HostLockWait{options.WaitSeconds, StopWaitingForLock};
  if (LockHostFile(DataFileName, Sweep.DryRun, wait) != HostLockResult::InUse) return true;
  const std::string inUse = std::string(DataFileName) + " is in use by another run of offsweep";
  WriteLine(inUse + "; nothing was changed.");
  std::string waited;
  if (options.WaitForLock && StopRequested()) {
    waited = " (the wait was interrupted)";
  } else if (options.WaitForLock) {
    const std::string seconds = SecondsText(options.WaitSeconds);
    waited = " (still after waiting " + seconds + (seconds == "1" ? " second)" : " seconds)");
  }
  NoteFailure(report, inUse + waited + "; nothing was changed");
  return false;
}

// Opens the journal for appending before the store is opened (which may repair the store), so
// that a journal that cannot be written stops the run before any store byte is written.
bool JournalOpened(const RunOptions& options, RunReport& report) {
  if (!options.Journal || Sweep.DryRun) return true;
  if (StartJournal(JournalDosName(options.JournalName, ".", false))) return true;
  const std::string what = "the journal " + PrintableHostText(options.JournalName) +
                           " cannot be written: " + Sweep.Journal.Failure;
  WriteLine("The journal cannot be written: " + Sweep.Journal.Failure + "; nothing was changed.");
  NoteFailure(report, what + "; nothing was changed");
  return false;
}

// Opens the area file and starts the engine with the page buffer the heap leaves room for.
bool EngineStarted(RunReport& report) {
  AssignFile(Sweep.AreaFile, AreaFileName);
  ResetFile(Sweep.AreaFile, static_cast<uint16_t>(FileAreaRecordLength));
  Sweep.HeapReserve = ComputeHeapReserve(HeapFreeTotal());
  InitEngine(false, Sweep.HeapReserve, 0);
  if (Outcome.LastOk) return true;
  WriteLine("Error:  " + std::to_string(Outcome.LastResult));
  NoteFailure(report, "the engine could not start: " + EngineErrorText(Outcome.LastResult));
  return false;
}

// A save file that the open is about to replay or drop is said first, in the words the dry run
// and offsweep-store check use for it, so that a log shows why the store changed before the
// walk. One that stops the open is said by the open's failure.
void NoteSaveFileToReplay() {
  const HostFileFacts save = LookAtHostFile(SaveFileName);
  if (!save.Exists || save.Size == SaveFileHeaderOnlySize) return;
  const SaveFileVerdict verdict = JudgeSaveFile(StoreBaseName);
  if (!SaveFileAwaitsReplay(verdict.Shape) || SaveFileStopsSweep(verdict.Shape)) return;
  NoteRunFailure(std::string(SaveFileName) + ": " + SaveFileVerdictText(verdict));
}

// Opens the store, which must hold file-list records: the buffers hold exactly one, so a store
// of another record length is closed again before any record is read or written, and without
// its header written back, so that "nothing was changed" holds to the byte.
bool StoreOpened(RunReport& report) {
  // A file past the last position a store can address would open, and fail at the first
  // record or page out of reach: it is refused before anything is read.
  std::string refusal;
  for (std::string_view name : {DataFileName, IndexFileName}) {
    if (refusal.empty() && !HostFileSizeRefusal(name).empty()) {
      refusal = std::string(name) + ": " + HostFileSizeRefusal(name);
    }
  }
  if (refusal.empty() && !Sweep.DryRun) NoteSaveFileToReplay();
  if (refusal.empty() && !OpenFileList()) {
    refusal = OpenFailureReason(Outcome.LastResult, Outcome.LastOpenFailure, Sweep.DryRun);
  }
  if (!refusal.empty()) {
    WriteLine("Files could not be opened. Program aborting. ");
    NoteFailure(report, "the store could not be opened: " + refusal);
    return false;
  }
  const std::string problem = RecordLengthProblem(StoreRecordLength(Sweep.FileList));
  if (problem.empty()) return true;
  CloseStoreUnwritten(Sweep.FileList);
  CloseFile(Sweep.AreaFile);
  const std::string holds = problem + "; nothing was changed";
  WriteLine(holds + ".");
  NoteFailure(report, holds);
  if (!Sweep.DryRun) WriteDisclaimer();
  return false;
}

// Walks key 2 from its start and closes the store and the area file after it. A rewind that
// fails (key 2 missing from a store of one key, for instance) sweeps nothing and is said as a
// walk that stops early, so that the disclaimer alone always means a list swept to its end;
// the store is then left to the engine's exit handler.
WalkEnd WalkStore() {
  SetResumeByKey(Sweep.FileList, 1, true);
  SetResumeByKey(Sweep.FileList, Sweep.WalkKey, true);
  RewindKey(Sweep.FileList, Sweep.WalkKey);
  Sweep.Walk = WalkMemory{};  // from area 1, with no name read yet
  Sweep.CurrentRecNo = 0;
  Sweep.CurrentKeyText = KeyText{};
  if (!Outcome.LastOk) return StoppedBy(Outcome.LastResult);
  WalkEnd end = WalkFileList();
  // The marks still waiting for their journal lines, before the held length bytes.
  if (!WriteJournalBatch() && end.Kind != WalkEndKind::EngineError &&
      end.Kind != WalkEndKind::JournalNotWritten) {
    end = Sweep.Journal.Failed ? JournalStopped() : StoppedBy(Outcome.LastResult);
  }
  // However the walk ended, the entries whose characters are written get their length bytes,
  // unless a commit or write of those failed (which ended the walk itself).
  if (!FinishHeldLengths() && end.Kind != WalkEndKind::EngineError) {
    end = StoppedBy(Outcome.LastResult);
  }
  EndWalk();
  return end;
}

// Says how the walk ended (a walk that stopped early on the screen and on standard error),
// then the dry run's summary or the sweep's disclaimer; returns how the run ends.
RunOutcome ReportWalk(const RunOptions& options, RunReport& report) {
  const WalkEnd& end = report.End;
  const std::string walked = "after " + std::to_string(Sweep.Tally.Walked) + " entries walked";
  if (end.Kind == WalkEndKind::EngineError) {
    WriteLine("Sweep stopped early: " + EngineErrorText(end.Code));
    NoteFailure(report, "sweep stopped early: " + EngineErrorText(end.Code) + ", " + walked);
  }
  if (end.Kind == WalkEndKind::Interrupted) {
    WriteLine("Sweep stopped early: interrupted");
    NoteFailure(report, "sweep stopped early: " + DescribeWalkEnd(end) + ", " + walked);
  }
  if (end.Kind == WalkEndKind::JournalNotWritten) {
    WriteLine("Sweep stopped early: the journal cannot be written: " + Sweep.Journal.Failure);
    NoteFailure(report, "sweep stopped early: the journal " +
                            PrintableHostText(options.JournalName) +
                            " cannot be written: " + Sweep.Journal.Failure + ", " + walked +
                            "; the entries it has no line for were not marked");
  }
  std::vector<std::string> summary = SummaryLines(Sweep.Tally, end);
  if (options.Journal) summary.push_back(JournalSummaryLine(JournalEntriesToReport()));
  // The summary asked for goes on standard error after every run, a dry run's too (whose
  // listing -q silences), with the time a log needs.
  if (options.Summary) {
    for (const std::string& line : summary) NoteOnStderr(line);
    for (const std::string& line : TimingLines(TimingOf(report))) NoteOnStderr(line);
  }
  if (!Sweep.DryRun) {
    WriteDisclaimer();
    return OutcomeOf(end);
  }
  WriteLine("Dry run: nothing was changed. A sweep would give:");
  for (const std::string& line : summary) WriteLine(line);
  // A listing that did not reach its reader is a failed dry run (a closed pipe aside: the
  // reader took what it wanted, as with head).
  const int writeError = options.Quiet ? 0 : FlushPlainOutput();
  if (writeError != 0 && writeError != EPIPE) {
    NoteFailure(report, std::string("the dry run's listing could not be written: ") +
                            std::strerror(writeError));
    return RunOutcome::ListingNotWritten;
  }
  return OutcomeOf(end);
}

}  // namespace

void RunProgram(const RunOptions& options) {
  RunReport report;
  report.Start = HostNow();
  BeginRun(options);
  report.SummaryJson = options.SummaryJson;
  report.Journal = options.Journal;
  const bool ready = RequiredFilesFound(report) && StoreLockTaken(options, report) &&
                     JournalOpened(options, report) && EngineStarted(report) && StoreOpened(report);
  if (!ready) EndRun(report, RunOutcome::NotSwept);
  report.End = WalkStore();
  report.Walked = true;
  EndRun(report, ReportWalk(options, report));
}

}  // namespace offsweep
