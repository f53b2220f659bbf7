// The walk of the store tool along one key of an open file list: every entry with its record,
// in key order, through the engine's StepKey and ReadRecord (or ReadRecordBytes, for a walk
// that needs only the first bytes of each record).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/engine.h"
#include "filelist/file_list_record.h"

namespace offsweep {

using EntryVisit =
    std::function<void(int32_t recNo, const KeyText& keyText, const FileListRecord& record)>;

// Rewinds `key` and hands every entry to `visit` up to the end of the key, with the first
// `readLength` bytes of its record read (the rest of the record handed over is zeros when
// that is less than the whole record). False, with a message that counts the entries handed
// out, when a step or a read fails first.
bool WalkKeyEntries(StoreHandle store, uint16_t key, size_t readLength, const EntryVisit& visit,
                    std::string& error);

}  // namespace offsweep
