#include <new>
#include <string>

#include "engine/engine_state.h"
#include "engine/little_endian.h"
#include "engine/savefile.h"
#include "engine/store.h"
#include "engine/storefile.h"
#include "platform/heap.h"

namespace {

constexpr int32_t MinimumRecordLength = 21;  // slot 0 must hold the whole header
constexpr uint16_t SaveFileMissing = ResultFileNotFound;

// Releases what OpenStoreFiles took, from give-up level `level` down, and reports `code`.
// Returns no store, for the caller to hand on.
StoreBlock* GiveUp(StoreBlock* store, int level, uint16_t code) {
  if (level >= 4 && store->KeyCount > 0) CloseStoreFileForTeardown(store->IndexFile);
  if (level >= 3) FreeKeyTable(*store);
  if (level >= 2) CloseStoreFileForTeardown(store->DataFile);
  if (level >= 1) {
    store->~StoreBlock();
    HeapFree(store, StoreBlockCharge);
  }
  LastResult = code;
  LastOk = code == 0;
  return nullptr;
}

// Sets up key k from its header: its column, its page length checked and its key length
// derived, its run-time fields at their open values.
void SetUpKey(StoreBlock& store, int k) {
  KeyDescriptor& key = *store.KeyTable[k];
  key.ColumnOffset = store.RowLength;
  ReadHeader(store, k);
  if (!LastOk) return;
  uint8_t keyLength = KeyLengthFromPageLength(key.PageLength);
  if (!LastOk) return;
  key.KeyLength = keyLength;
  store.RowLength += key.PageLength;  // at most 10 * 2424: no overflow
  if (key.AllocatedCount > store.LargestPageCount) store.LargestPageCount = key.AllocatedCount;
  key.Depth = 0;
  key.HeaderChanged = false;
  key.CursorValid = false;
  key.ResumeByKey = true;
}

struct OpenMarks {
  bool SaveExisted = true;
  bool SaveOpened = false;
};

// The open clean-up for a failure at `stage` with `code`. From stage 4 on the save file's
// StoreFile lives in the block (a replay may have reopened it under a new handle), so it is
// taken back before the block goes.
void FailOpen(int stage, uint16_t code, StoreBlock* store, StoreFile& save, const OpenMarks& marks) {
  if (stage >= 4) save = store->SaveFile;
  if (stage >= 3) DiscardStore(store);
  if (stage >= 1 && marks.SaveOpened && save.Handle != NotOpenHandle) {
    CloseStoreFileForTeardown(save);
  }
  // Removes a save file that this open created; when none was created the delete fails
  // and changes nothing.
  if (!marks.SaveExisted) DeleteStoreFile(save);
  LastResult = code;
  LastOk = code == 0;
}

// Brings the save file into a known state: opened when it exists; created with its header
// byte (then opened) when SaveMode asks for one. False with LastResult set on failure, the
// file closed again.
bool PrepareSaveFile(StoreFile& save, bool readOnly, bool saveMode, OpenMarks& marks) {
  bool created = false;
  for (;;) {
    OpenStoreFile(save, readOnly);
    if (LastOk) {
      marks.SaveOpened = true;
      return true;
    }
    // A file just created that still cannot be found is a failure, not a reason to create
    // it again (that would never end).
    if (LastResult != SaveFileMissing || created) return false;
    marks.SaveExisted = false;
    ClearResult();
    if (!saveMode) return true;
    CreateStoreFile(save);
    if (!LastOk) return false;
    const uint8_t headerByte = 0;
    WriteStoreFile(save, &headerByte, 1);
    if (!LastOk) {
      uint16_t code = LastResult;
      CloseStoreFileForTeardown(save);
      Fail(code);
      return false;
    }
    CloseStoreFile(save);
    if (!LastOk) {
      uint16_t code = LastResult;
      if (save.Handle != NotOpenHandle) CloseStoreFileForTeardown(save);
      Fail(code);
      return false;
    }
    created = true;
  }
}

}  // namespace

void AllocateKeyTable(StoreBlock& store) {
  Fail(ResultNoRoomForKeyTable);
  uint32_t entries = static_cast<uint32_t>(store.KeyCount) + 1;
  uint32_t tableCharge = entries * KeyTablePointerCharge;
  if (!HeapHasRoom(tableCharge)) return;
  auto** table = static_cast<KeyDescriptor**>(HeapGet(tableCharge, entries * sizeof(KeyDescriptor*)));
  if (table == nullptr) return;
  for (uint32_t i = 0; i < entries; ++i) {
    void* memory = HeapHasRoom(KeyDescriptorCharge)
                       ? HeapGet(KeyDescriptorCharge, sizeof(KeyDescriptor))
                       : nullptr;
    if (memory == nullptr) {
      for (uint32_t j = 0; j < i; ++j) {
        table[j]->~KeyDescriptor();
        HeapFree(table[j], KeyDescriptorCharge);
      }
      HeapFree(table, tableCharge);
      return;
    }
    table[i] = new (memory) KeyDescriptor();
  }
  store.KeyTable = table;
  ClearResult();
}

void FreeKeyTable(StoreBlock& store) {
  if (store.KeyTable == nullptr) return;
  uint32_t entries = static_cast<uint32_t>(store.KeyCount) + 1;
  for (uint32_t i = 0; i < entries; ++i) {
    store.KeyTable[i]->~KeyDescriptor();
    HeapFree(store.KeyTable[i], KeyDescriptorCharge);
  }
  HeapFree(store.KeyTable, entries * KeyTablePointerCharge);
  store.KeyTable = nullptr;
}

StoreBlock* OpenStoreFiles(std::string_view dataName, std::string_view indexName, bool readOnly) {
  if (!HeapHasRoom(StoreBlockCharge)) {
    Fail(ResultNoRoomForStore);
    return nullptr;
  }
  void* memory = HeapGet(StoreBlockCharge, sizeof(StoreBlock));
  if (memory == nullptr) {
    Fail(ResultNoRoomForStore);
    return nullptr;
  }
  StoreBlock* store = new (memory) StoreBlock();

  AssignStoreFile(store->DataFile, dataName);
  OpenStoreFile(store->DataFile, readOnly);
  if (!LastOk) return GiveUp(store, 1, LastResult);

  KeyDescriptor entry0;
  uint8_t indexInvalid = 0;
  ReadDataHeader(*store, entry0, indexInvalid);
  if (!LastOk) return GiveUp(store, 2, LastResult);
  if (entry0.PageLength < MinimumRecordLength) {
    return GiveUp(store, 2, ResultRecordLengthTooSmall);
  }
  // Byte 16 is the key count; read as a signed byte a damaged value such as 0xFF would be
  // negative and pass the limit, leaving no room for entry 0 in the key table.
  if (static_cast<uint8_t>(store->KeyCount) > MaxKeys) {
    return GiveUp(store, 2, ResultTooManyKeys);
  }

  AllocateKeyTable(*store);
  if (!LastOk) return GiveUp(store, 2, LastResult);
  *store->KeyTable[0] = entry0;

  if (store->KeyCount > 0) {
    AssignStoreFile(store->IndexFile, indexName);
    OpenStoreFile(store->IndexFile, readOnly);
    if (!LastOk) {
      uint16_t code = LastResult;
      if (code != ResultTooManyOpenFiles && code != ResultDriveNotReady) code = ResultIndexUnusable;
      return GiveUp(store, 3, code);
    }
  }

  store->RowLength = 0;
  store->LargestPageCount = 0;
  for (int k = 1; k <= store->KeyCount; ++k) {
    SetUpKey(*store, k);
    if (!LastOk) return GiveUp(store, 4, LastResult);
  }
  store->KeyTable[0]->HeaderChanged = false;

  if (indexInvalid != 0) return GiveUp(store, 4, ResultIndexUnusable);
  AppendOpenStore(store);
  if (!LastOk) return GiveUp(store, 4, LastResult);
  return store;
}

SaveFileState ClassifySaveFile(StoreBlock& store, StoreFile& saveFile, bool readOnly,
                               int32_t& size) {
  size = StoreFileSize(saveFile);
  if (!LastOk) return SaveFileState::Pending;
  if (size == 1) return SaveFileState::Empty;
  if (size == (store.KeyCount + 1) / 8 + 4) {
    uint8_t tag[2];
    ReadStoreFileAt(saveFile, 1, 2, tag);
    if (!LastOk) return SaveFileState::Pending;
    if (LoadLe16(tag) == SaveTagEnd) return SaveFileState::Closed;
  }
  if (readOnly) Fail(ResultSaveFilePending);
  return SaveFileState::Pending;
}

void OpenStoreWork(StoreHandle& handle, std::string_view baseName, bool readOnly,
                   bool forceReadOnly, bool saveMode) {
  if (forceReadOnly) readOnly = true;
  if (readOnly) saveMode = false;

  StoreNameParts data = SplitStoreName(baseName);
  StoreNameParts index = SplitStoreName(data.Rest);
  std::string dataName = MakeFileName(data.First, "DAT");
  std::string indexName = MakeFileName(index.First, "IX");
  std::string saveName = MakeFileName(data.First, "DIA");

  StoreFile save;
  AssignStoreFile(save, saveName);
  OpenMarks marks;
  if (!PrepareSaveFile(save, readOnly, saveMode, marks)) {
    return FailOpen(0, LastResult, nullptr, save, marks);
  }

  StoreBlock* store = OpenStoreFiles(dataName, indexName, readOnly);
  if (store == nullptr) return FailOpen(2, LastResult, nullptr, save, marks);

  bool pending = false;
  int32_t saveFileSize = 0;
  if (marks.SaveExisted) {
    pending = ClassifySaveFile(*store, save, readOnly, saveFileSize) == SaveFileState::Pending;
    if (!LastOk) return FailOpen(3, LastResult, store, save, marks);
  }

  store->SaveFile = save;
  store->IsReadOnly = readOnly;
  store->SaveMode = saveMode;

  if (pending) {
    ReplaySaveFile(*store, saveFileSize);
    if (!LastOk) return FailOpen(4, LastResult, store, save, marks);
  }

  if (!saveMode) {
    if (marks.SaveOpened) {
      CloseStoreFile(store->SaveFile);
      if (!LastOk) return FailOpen(4, LastResult, store, save, marks);
    }
    if (!readOnly && marks.SaveExisted) {
      DeleteStoreFile(store->SaveFile);
      if (!LastOk) return FailOpen(4, LastResult, store, save, marks);
    }
  }

  handle = store;
  store->Signature[0] = StoreSignature1;
  store->Signature[1] = StoreSignature2;
}
