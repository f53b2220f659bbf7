// Emptying a save file after its replay: the header byte alone stays.
#include "engine/engine_state.h"
#include "engine/savefile.h"
#include "engine/storefile.h"

namespace offsweep {

void EmptySaveFile(StoreBlock& store) {
  WriteStoreFileAt(store.SaveFile, SaveEmptySize, 0, &SaveHeaderByte);
  if (!LastOk) return;
  bool flushedInPlace = FlushStoreFile(store.SaveFile);
  // A flush that closed and reopened the file left its position at 0; a store that keeps
  // its save file open goes on at its end.
  if (LastOk && !flushedInPlace) StoreFileSize(store.SaveFile);
}

}  // namespace offsweep
