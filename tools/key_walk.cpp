/*
 * Steps along a key, reads each entry's record and hands both to the caller's visitor, until the
 * key ends or a call fails.
 */
#include "tools/key_walk.h"

#include "engine/result_meaning.h"

namespace offsweep {

bool WalkKeyEntries(StoreHandle store, uint16_t key, size_t readLength, const EntryVisit& visit,
                    std::string& error) {
  RewindKey(store, key);
  int32_t recNo = 0;
  KeyText keyText;
  FileListRecord record{};
  int64_t visited = 0;
  for (;;) {
    StepKey(store, key, recNo, keyText);
    // The end of the key arrives as a failed step, so it must be told apart before the general
    // failure test below.
    if (!Outcome.LastOk && Outcome.LastResult == ResultEndOfKey) return true;
    if (Outcome.LastOk && readLength < record.size()) {
      ReadRecordBytes(store, recNo, 0, record.data(), readLength);
    } else if (Outcome.LastOk) {
      ReadRecord(store, recNo, record.data(), record.size(), false);
    }
    // Catches a failed step as well as a failed read.
    if (!Outcome.LastOk) {
      error = "the walk of key " + std::to_string(key) + " stopped after " +
              std::to_string(visited) + " entries: " + ResultMeaning(Outcome.LastResult) + " (" +
              std::to_string(Outcome.LastResult) + "); offsweep-store check shows more";
      return false;
    }
    visit(recNo, keyText, record);
    ++visited;
  }
}

}  // namespace offsweep
