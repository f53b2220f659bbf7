// The store verifier: a read-only check of everything the file formats let one verify, made
// by reading the store's files itself through the file layer (it never opens the store, so a
// store that the open refuses, or whose save file is pending, can be checked too). It keeps a
// bit per record and per page, never a copy of the index, and reports each finding as it is
// made; no bytes, however damaged, make it crash, loop or read outside its buffers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/save_file_verdict.h"
#include "engine/verifier/slot_bitmap.h"

namespace offsweep {

enum class VerifyLevel : uint8_t {
  Problem,  // something no sound store has
  Note,     // worth knowing, but every reader copes with it
};

enum class VerifyFile : uint8_t { Data, Index, Save };

// Where a finding lies; a field of 0 is not part of the place.
struct VerifyPlace {
  VerifyFile File = VerifyFile::Data;
  int Key = 0;         // key number
  int32_t Page = 0;    // page of that key
  int Item = 0;        // item of that page
  int32_t Record = 0;  // record of the data file
  int Block = 0;       // block of the save file, from 1
  int32_t Offset = 0;  // byte offset of that block
};

struct VerifyFinding {
  VerifyLevel Level = VerifyLevel::Problem;
  VerifyPlace Place;
  std::string Text;
};

// What a key's tree holds, as far as the walk could follow it.
struct KeyShape {
  bool Checked = false;  // false: its header could not be read or its page length is bad
  int KeyLength = 0;
  bool AllowDuplicates = false;
  int32_t AllocatedCount = 0;
  int32_t FreeCount = 0;
  int Depth = 0;         // levels from the root to the deepest page reached; 0 = no pages
  int32_t Pages = 0;     // pages reached
  int64_t Items = 0;     // items met on them
  int64_t ItemRoom = 0;  // items the pages reached have room for (62 each)
};

struct VerifyReport {
  bool Readable = false;  // false: the data file or its header could not be read at all
  uint16_t UnreadableCode = 0;
  std::string DataName, IndexName, SaveName;
  int32_t RecordLength = 0;
  int32_t AllocatedCount = 0;
  int32_t FreeCount = 0;
  int KeyCount = 0;
  std::vector<KeyShape> Keys;  // key k at k - 1
  SaveFileShape SaveFile = SaveFileShape::None;
  SaveFileVerdict SaveVerdict;  // the save file's state in full (its Shape is SaveFile)
  int Problems = 0;
  int Notes = 0;
};

using VerifySink = std::function<void(const VerifyFinding&)>;

// Checks the store named `baseName` (named as OpenStore names it) and hands every finding to
// `sink` in the order found: the data file's header and free chain, each key's header, free
// chain and tree, then the save file. Opens every file for reading only and writes nothing.
// A public operation: Outcome.LastOk is false only when the engine refuses it (10455, 10446) or the
// data file cannot be read at all (report.Readable false, its code in UnreadableCode).
void VerifyStore(std::string_view baseName, const VerifySink& sink, VerifyReport& report);

// The records on the free chain of an open store, as a bitmap over the records its data file
// holds (1..AllocatedCount, no further than the file's end). Reads only. LastOk false with
// 10260 when the chain leaves that range or loops (the records passed until then are in
// `free`), or with the file layer's code.
void MapFreeRecords(StoreHandle store, SlotBitmap& free);
// The AllocatedCount of an open store's data file (0 when the entry fails).
int32_t AllocatedRecordCount(StoreHandle store);

}  // namespace offsweep
