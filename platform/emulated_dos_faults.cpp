/*
 * Keeps one armed fault and one call trace in the DOS record. Arming, disarming, firing and
 * switching the trace each end by working out DosCallsWatched again from both, so neither turns it
 * off while the other still needs it.
 */
#include "platform/emulated_dos_faults.h"

#include <utility>

#include "platform/dos_state.h"

namespace offsweep {

namespace {
constexpr DosFault& ArmedFault = Dos.Faults.Armed;
constexpr uint64_t& MatchingCalls = Dos.Faults.MatchingCalls;
constexpr bool& Fired = Dos.Faults.Fired;
constexpr bool& Tracing = Dos.Faults.Tracing;
constexpr std::vector<DosTraceEntry>& Trace = Dos.Faults.Trace;

void UpdateWatched() { DosCallsWatched = ArmedFault.Kind != DosFaultKind::None || Tracing; }
}  // namespace

void ArmDosFault(const DosFault& fault) {
  ArmedFault = fault;
  if (ArmedFault.AtCall == 0) ArmedFault.AtCall = 1;
  MatchingCalls = 0;
  Fired = false;
  UpdateWatched();
}

void DisarmDosFault() {
  // Fired keeps its value, so DosFaultFired still answers for a fault that went off before the
  // disarming.
  ArmedFault = DosFault{};
  MatchingCalls = 0;
  UpdateWatched();
}

bool DosFaultFired() { return Fired; }

DosFault TakeDosFault(uint8_t function) {
  if (ArmedFault.Kind == DosFaultKind::None) return DosFault{};
  if (ArmedFault.Function != 0 && ArmedFault.Function != function) return DosFault{};
  // Only calls that pass the function test count: with AtCall 3, two matching calls return a None
  // fault and the third fires.
  if (++MatchingCalls < ArmedFault.AtCall) return DosFault{};
  const DosFault firing = ArmedFault;
  ArmedFault = DosFault{};
  Fired = true;
  UpdateWatched();
  return firing;
}

void StartDosTrace() {
  Trace.clear();
  Tracing = true;
  UpdateWatched();
}

std::vector<DosTraceEntry> TakeDosTrace() {
  Tracing = false;
  UpdateWatched();
  return std::exchange(Trace, {});
}

bool DosTraceActive() { return Tracing; }

void RecordDosTrace(const DosTraceEntry& entry) {
  if (Tracing) Trace.push_back(entry);
}

}  // namespace offsweep
