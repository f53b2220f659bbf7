// The heap's error report: a hook may take the code and let the failing operation return;
// without one the program says so on its text output and ends.
#include <string>

#include "ems/ems_heap_state.h"
#include "platform/runtime/runtime.h"
#include "platform/screen/text_output.h"

namespace offsweep {

void ReportEmsError(uint16_t code) {
  if (EmsState.ReportHook != nullptr) {
    if (EmsState.ReportHook(code)) Halt(0);
    return;
  }
  WriteLine();
  WriteLine("EMSHeap: error " + std::to_string(code));
  Halt(0);
}

}  // namespace offsweep
