// InitEngine: the guard against a second start, then the reset, the sizing of the page
// buffer and, when expanded memory is asked for, the saving and restoring of the caller's
// EMS mapping around it.
#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/pagebuffer/pagebuffer.h"

namespace offsweep {

int32_t InitEngine(bool /*networked*/, int32_t heapReserve, uint16_t emsFrameLimit) {
  if (Engine.EngineStarted) {
    Fail(ResultAlreadyStarted);
    return 0;
  }
  ClearResult();
  ResetEngineState();
  Engine.NetworkMode = false;
  if (!EmsState.Ready) emsFrameLimit = 0;
  if (emsFrameLimit > 0) SaveCallersMapping();
  if (heapReserve < 0) heapReserve = 0;

  int32_t counts = SizePageBuffer(heapReserve, emsFrameLimit);
  bool started = Outcome.LastOk;
  if (started) Engine.EmsInUse = (static_cast<uint32_t>(counts) >> 16) != 0;
  if (emsFrameLimit > 0 && Engine.SavedMapping != 0) {
    EmsRestoreMapping(Engine.SavedMapping);
    Engine.SavedMapping = 0;
  }
  if (started) Engine.EngineStarted = true;
  return counts;
}

}  // namespace offsweep
