// How a walk along key 2 ended.
#pragma once

#include <cstdint>
#include <string>

namespace offsweep {

enum class WalkEndKind {
  EndOfKey,           // StepKey found no further entry
  AreaFellBack,       // an entry's area number was below the one before; the walk ended after it
  EngineError,        // an engine operation failed
  Interrupted,        // SIGTERM or SIGHUP asked the walk to stop after the entry in hand
  JournalNotWritten,  // the journal could not be written; no later mark was made
};

struct WalkEnd {
  WalkEndKind Kind = WalkEndKind::EndOfKey;
  uint16_t Code = 0;     // EngineError: the result code
  int Signal = 0;        // Interrupted: the signal
  int32_t RecNo = 0;     // AreaFellBack: the entry after which the walk ended
  std::string FileName;  //   and its file name
};

// Whether the walk got to its end: the end of the key, or an area that fell back.
bool WalkedToEnd(const WalkEnd& end);

// For the summary: "end of key 2", "area fell back after entry "NAME" (record N)",
// "engine error N", "interrupted by signal N (SIGTERM)", "journal not written".
std::string DescribeWalkEnd(const WalkEnd& end);

}  // namespace offsweep
