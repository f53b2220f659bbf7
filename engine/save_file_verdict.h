// What a store's save file holds, told the same way by every program: what the open's replay
// will do with it, in words, with what a person can do about it. The verdict is the replay's
// own: a block that the replay refuses is damaged here, and one that it applies is counted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace offsweep {

enum class SaveFileShape : uint8_t {
  None,      // no save file
  Empty,     // its header byte alone: nothing to replay
  Closed,    // a closed save file: nothing to replay
  Pending,   // blocks up to an end block: replayed at the next open for writing
  CutShort,  // blocks that end without an end block: those whole are applied, the rest dropped
  Damaged,   // a block that the replay refuses: no open for writing gets past it
};

// The size of a save file of its header byte alone, which holds nothing to replay.
constexpr int32_t SaveFileHeaderOnlySize = 1;

struct SaveFileVerdict {
  SaveFileShape Shape = SaveFileShape::None;
  int32_t Size = 0;
  int WholeBlocks = 0;    // blocks the replay applies (for Damaged: before the damaged one)
  int DamagedBlock = 0;   // Damaged: the block the replay refuses, from 1
  int32_t DamagedAt = 0;  // its byte offset
  std::string Damage;     // Damaged: what is wrong with it
};

// The save file of store `baseName` in the current directory, looked at without a byte of
// any file changed (the store itself is never opened). The engine must have been started.
SaveFileVerdict JudgeSaveFile(std::string_view baseName);

// The verdict in words, without the file's name in front; "" for no save file.
std::string SaveFileVerdictText(const SaveFileVerdict& verdict);

// Whether the state keeps a store from opening for writing.
inline bool SaveFileStopsSweep(SaveFileShape shape) { return shape == SaveFileShape::Damaged; }

// Whether the state is one that the open replays (or drops) before the store can be used:
// a read-only open refuses it.
inline bool SaveFileAwaitsReplay(SaveFileShape shape) {
  return shape == SaveFileShape::Pending || shape == SaveFileShape::CutShort ||
         shape == SaveFileShape::Damaged;
}

}  // namespace offsweep
