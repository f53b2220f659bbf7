/*
 * Decides at which call the armed fault fires and collects the trace. Each change to either
 * recomputes the one flag that sends calls through the watched path, so unwatched calls skip both.
 */
#include "platform/dos/emulated_dos_faults.h"

#include <utility>

#include "platform/dos/dos_state.h"

namespace offsweep {

namespace {
void UpdateWatched() {
  Dos.CallsWatched = Dos.Faults.Armed.Kind != DosFaultKind::None || Dos.Faults.Tracing;
}
}  // namespace

void ArmDosFault(const DosFault& fault) {
  Dos.Faults.Armed = fault;
  if (Dos.Faults.Armed.AtCall == 0) Dos.Faults.Armed.AtCall = 1;
  Dos.Faults.MatchingCalls = 0;
  Dos.Faults.Fired = false;
  UpdateWatched();
}

// Fired is left as it was, so DosFaultFired can still be asked after disarming.
void DisarmDosFault() {
  Dos.Faults.Armed = DosFault{};
  Dos.Faults.MatchingCalls = 0;
  UpdateWatched();
}

bool DosFaultFired() { return Dos.Faults.Fired; }

DosFault TakeDosFault(uint8_t function) {
  if (Dos.Faults.Armed.Kind == DosFaultKind::None) return DosFault{};
  if (Dos.Faults.Armed.Function != 0 && Dos.Faults.Armed.Function != function) return DosFault{};
  // With AtCall 3, the first two matching calls count to 1 and 2 and pass; the third fires.
  if (++Dos.Faults.MatchingCalls < Dos.Faults.Armed.AtCall) return DosFault{};
  const DosFault firing = Dos.Faults.Armed;
  // Cleared before the call runs, so DOS calls from an interrupt 24h handler do not meet it again.
  Dos.Faults.Armed = DosFault{};
  Dos.Faults.Fired = true;
  UpdateWatched();
  return firing;
}

void StartDosTrace() {
  Dos.Faults.Trace.clear();
  Dos.Faults.Tracing = true;
  UpdateWatched();
}

std::vector<DosTraceEntry> TakeDosTrace() {
  Dos.Faults.Tracing = false;
  UpdateWatched();
  return std::exchange(Dos.Faults.Trace, {});
}

bool DosTraceActive() { return Dos.Faults.Tracing; }

void RecordDosTrace(const DosTraceEntry& entry) {
  if (Dos.Faults.Tracing) Dos.Faults.Trace.push_back(entry);
}

}  // namespace offsweep
