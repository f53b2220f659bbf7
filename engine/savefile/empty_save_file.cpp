// Emptying a save file after its replay: the header byte alone stays.
#include "engine/engine_state.h"
#include "engine/savefile/savefile.h"
#include "engine/file/storefile.h"

namespace offsweep {

bool EmptySaveFile(StoreBlock& store) {
  // A flush that has to close and reopen the file leaves its position at 0; a store that keeps
  // its save file open goes on at its end.
  return WriteStoreFileAt(store.SaveFile, SaveEmptySize, 0, &SaveHeaderByte) &&
         FlushStoreFileAtEnd(store.SaveFile);
}

}  // namespace offsweep
