#include "platform/screen/terminal_pacing.h"

#include <chrono>

namespace offsweep {

bool NoteScreenChange(RepaintPacer& pacer, int64_t nowNs) {
  pacer.Dirty = true;
  return !pacer.Painted || nowNs - pacer.LastPaintNs >= RepaintIntervalNs;
}

void NoteRepaint(RepaintPacer& pacer, int64_t nowNs) {
  pacer.Dirty = false;
  pacer.Painted = true;
  pacer.LastPaintNs = nowNs;
}

int64_t MonotonicNowNs() {
  // The steady clock is the monotonic one on every host (CLOCK_MONOTONIC on POSIX, the
  // performance counter on Windows).
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
}

}  // namespace offsweep
