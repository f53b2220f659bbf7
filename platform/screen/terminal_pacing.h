// The pace of full-screen repaints: a change of the screen model marks the screen dirty and
// asks for a repaint only when the last one is at least RepaintIntervalNs old, so that a fast
// sweep costs the terminal about 30 repaints a second, whatever its speed.
#pragma once

#include <cstdint>

namespace offsweep {

constexpr int64_t RepaintIntervalNs = 33'000'000;

struct RepaintPacer {
  bool Dirty = false;       // the model changed since the last repaint
  bool Painted = false;     // a repaint has happened at all
  int64_t LastPaintNs = 0;  // monotonic time of the last repaint
};

// Notes a change at `nowNs`: true when the caller should repaint now (the first change, or
// one at least RepaintIntervalNs after the last repaint); otherwise the screen stays dirty.
bool NoteScreenChange(RepaintPacer& pacer, int64_t nowNs);

// Records a repaint made at `nowNs`; the screen is clean again.
void NoteRepaint(RepaintPacer& pacer, int64_t nowNs);

// The host's monotonic clock in nanoseconds.
int64_t MonotonicNowNs();

}  // namespace offsweep
