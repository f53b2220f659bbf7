// The engine's in-memory records: a file of a store, the descriptor of the data file or of a
// key, the open store, and a slot of the page buffer. Plain structs whose fields carry the
// names of the engine's documentation; file bytes are never overlaid on them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ems/ems_heap.h"
#include "engine/data_file_format.h"
#include "engine/engine.h"
#include "engine/store/index_file_format.h"

namespace offsweep {

// Heap charges of the records, in their DOS layout, whatever sizeof says on the host.
constexpr uint32_t StoreBlockCharge = 225;
constexpr uint32_t ListNodeCharge = 8;
constexpr uint32_t PageSlotCharge = 25;
constexpr uint32_t PageFrameSize = 2436;
constexpr uint32_t KeyTablePointerCharge = 4;
constexpr uint32_t KeyDescriptorCharge = 74;

constexpr int MaxPathDepth = 8;
constexpr uint16_t NotOpenHandle = 0xFFFF;
// Name limits: a file of a store has a name of at most 64 characters, and a store name (the
// base of its three file names, or each of the two parts of a name split at ';') at most 192.
constexpr int StoreFileNameLength = 64;
constexpr size_t StoreNameLength = 192;

// One file of a store: a DOS handle (0xFFFF = not open) and a name of at most 64 characters.
struct StoreFile {
  uint16_t Handle = NotOpenHandle;
  char Name[StoreFileNameLength + 1] = {};
};

// One level of a key's cursor: a page and the number of its items passed.
struct PathEntry {
  int32_t PageNo = 0;
  uint8_t Index = 0;
};

// Entry 0 describes the data file (PageLength holds its RecordLength); entries 1 to KeyCount
// describe the keys.
struct KeyDescriptor {
  uint32_t KeyTrailer = 0;
  int32_t FreeHead = 0;
  int32_t FreeCount = 0;
  int32_t AllocatedCount = 0;
  int32_t PageLength = 0;
  int32_t RootPage = 0;
  bool AllowDuplicates = false;
  bool HeaderChanged = false;
  bool ResumeByKey = true;
  bool CursorValid = false;
  uint8_t KeyLength = 0;
  int32_t ColumnOffset = 0;
  PathEntry Path[MaxPathDepth + 1];  // Path[1] .. Path[8]; Path[0] is not used
  int8_t Depth = 0;
  // Keys only: the entry StepKey handed out last (or, after a locate, the pair it searched
  // for), cleared by a rewind and at the end of the key. The next entry must come after it,
  // so that no damaged tree (child links shared between pages) can hand an entry out twice
  // or make a walk longer than the index's items.
  bool HandedOut = false;
  int32_t HandedOutRecNo = 0;
  KeyText HandedOutText;
};

constexpr uint16_t StoreSignature1 = 0x5851;
constexpr uint16_t StoreSignature2 = 0x1119;

struct StoreBlock {
  uint16_t Signature[2] = {0, 0};
  StoreFile DataFile;
  StoreFile IndexFile;
  StoreFile SaveFile;
  int8_t KeyCount = 0;
  int32_t RowLength = 0;
  int32_t LargestPageCount = 0;
  KeyDescriptor** KeyTable = nullptr;  // KeyCount + 1 entries
  bool IsReadOnly = false;
  bool SaveMode = false;
  // The data file's length when ReadRecordBytes last asked DOS for it (0: not asked yet); it
  // asks again only for a record that ends past it.
  int32_t DataFileEnd = 0;
  // The data file's header as the file holds it, read at open or last written; the close
  // writes the header only when its bytes differ, so that a run that changed nothing leaves
  // the file's bytes and time stamps alone. Not known after a header write that failed (the
  // file may hold part of it): the close then writes it whatever it holds.
  uint8_t DataHeaderOnDisk[21] = {};  // DataHeaderLength bytes
  bool DataHeaderKnown = false;
};

// A node of OpenStoreList.
struct StoreListNode {
  StoreListNode* Next = nullptr;
  StoreBlock* Store = nullptr;
};

// Where a slot's frame lies: a host address for a conventional frame, or a block of the EMS
// heap.
struct FrameRef {
  uint8_t* Address = nullptr;
  EmsBlockRef Block;
};

struct PageSlot {
  PageSlot* Prev = nullptr;
  PageSlot* Next = nullptr;
  StoreBlock* Owner = nullptr;  // nullptr = free
  int32_t PageNo = 0;
  FrameRef Frame;
  uint16_t KeyNo = 0;
  bool Dirty = false;
  bool InEms = false;
  bool Logged = false;
};

}  // namespace offsweep
