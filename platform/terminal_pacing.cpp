/*
 * Keeps the repaint bookkeeping on times the caller passes in; NoteRepaint must follow each
 * repaint, or the interval is measured from an older one.
 */
#include "platform/terminal_pacing.h"

#include <ctime>

namespace offsweep {

bool NoteScreenChange(RepaintPacer& pacer, int64_t nowNs) {
  pacer.Dirty = true;
  // Before any repaint a change is due at once.
  return !pacer.Painted || nowNs - pacer.LastPaintNs >= RepaintIntervalNs;
}

void NoteRepaint(RepaintPacer& pacer, int64_t nowNs) {
  pacer.Dirty = false;
  pacer.Painted = true;
  pacer.LastPaintNs = nowNs;
}

int64_t MonotonicNowNs() {
  timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace offsweep
