// The walk of the store tool along one key of an open file list: every entry with its record,
// in key order, through the engine's StepKey and ReadRecord.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/engine.h"
#include "sweep/file_list_record.h"

namespace offsweep {

using EntryVisit =
    std::function<void(int32_t recNo, const KeyText& keyText, const FileListRecord& record)>;

// Rewinds `key` and hands every entry to `visit` up to the end of the key. False, with a
// message that counts the entries handed out, when a step or a read fails first.
bool WalkKeyEntries(StoreHandle store, uint16_t key, const EntryVisit& visit, std::string& error);

}  // namespace offsweep
