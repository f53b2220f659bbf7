#include <new>
#include <string>

#include "engine/data_file_format.h"
#include "engine/engine_state.h"
#include "engine/file/storefile.h"
#include "engine/savefile/savefile.h"
#include "engine/store/store.h"
#include "platform/base/little_endian.h"
#include "platform/runtime/heap.h"

namespace offsweep {

namespace {

// Notes where the open is giving up; the caller then gives up with its code.
void NoteFailure(StoreFileRole file, HeaderField field = HeaderField::None, int key = 0,
                 int32_t value = 0) {
  Outcome.LastOpenFailure = OpenFailure{file, field, key, value};
}

constexpr uint16_t SaveFileMissing = ResultFileNotFound;

// What OpenStoreFiles has taken so far, each noted as soon as it is taken.
struct FilesTaken {
  StoreBlock* Store = nullptr;
  bool DataFileOpen = false;
  bool KeyTable = false;
  bool IndexFileOpen = false;
};

// The one clean-up path of OpenStoreFiles: gives back everything `taken` holds, in the
// reverse order of taking, and reports `code`. Returns no store, for the caller to hand on.
StoreBlock* GiveUp(const FilesTaken& taken, uint16_t code) {
  StoreBlock* store = taken.Store;
  if (taken.IndexFileOpen) CloseStoreFileForTeardown(store->IndexFile);
  if (taken.KeyTable) FreeKeyTable(*store);
  if (taken.DataFileOpen) CloseStoreFileForTeardown(store->DataFile);
  store->~StoreBlock();
  HeapFree(store, StoreBlockCharge);
  SetResult(code);
  return nullptr;
}

// Sets up key k from its header: its column, its page length checked and its key length
// derived, its run-time fields at their open values. False with Outcome.LastResult set on failure.
[[nodiscard]] bool SetUpKey(StoreBlock& store, int k) {
  KeyDescriptor& key = *store.KeyTable[k];
  key.ColumnOffset = store.RowLength;
  if (!ReadHeader(store, k)) {
    NoteFailure(StoreFileRole::IndexFile, HeaderField::None, k);
    return false;
  }
  uint8_t keyLength = KeyLengthFromPageLength(key.PageLength);
  if (keyLength == 0) {
    NoteFailure(StoreFileRole::IndexFile, HeaderField::PageLength, k, key.PageLength);
    return false;
  }
  key.KeyLength = keyLength;
  store.RowLength += key.PageLength;  // at most 10 * 2424: no overflow
  if (key.AllocatedCount > store.LargestPageCount) store.LargestPageCount = key.AllocatedCount;
  key.Depth = 0;
  key.HeaderChanged = false;
  key.CursorValid = false;
  key.ResumeByKey = true;
  return true;
}

struct OpenMarks {
  bool SaveExisted = true;
  bool SaveOpened = false;
};

// What OpenStoreWork holds, each noted as soon as it is held: the save file and the store
// block. Once the save file's StoreFile has been handed to the block it lives there (a replay
// may have reopened it under a new handle).
struct OpenHeld {
  StoreFile Save;
  OpenMarks Marks;
  StoreBlock* Store = nullptr;
  bool SaveInStore = false;
};

// The one clean-up path of OpenStoreWork: gives back everything `held` holds and returns
// `code` for the open to report. `failedFile` is the file whose step failed: the save file
// unless the files step failed (None), which has noted the data or index file itself.
uint16_t FailOpen(OpenHeld& held, uint16_t code,
                  StoreFileRole failedFile = StoreFileRole::SaveFile) {
  if (failedFile == StoreFileRole::SaveFile) NoteFailure(StoreFileRole::SaveFile);
  if (held.SaveInStore) held.Save = held.Store->SaveFile;
  if (held.Store != nullptr) DiscardStore(held.Store);
  if (held.Marks.SaveOpened && held.Save.Handle != NotOpenHandle) {
    CloseStoreFileForTeardown(held.Save);
  }
  // Removes a save file that this open created; when none was created the delete fails
  // and changes nothing.
  if (!held.Marks.SaveExisted) DeleteStoreFile(held.Save);
  return code;
}

// Brings the save file into a known state: opened when it exists; created with its header
// byte (then opened) when SaveMode asks for one. Returns 0, or the failing step's code with
// the file closed again.
[[nodiscard]] uint16_t PrepareSaveFile(StoreFile& save, bool readOnly, bool saveMode,
                                       OpenMarks& marks) {
  bool created = false;
  for (;;) {
    if (OpenStoreFile(save, readOnly)) {
      marks.SaveOpened = true;
      return ResultOk;
    }
    // A file just created that still cannot be found is a failure, not a reason to create
    // it again (that would never end).
    if (Outcome.LastResult != SaveFileMissing || created) return Outcome.LastResult;
    // A save file that does not exist is no failure (the 9903 left in Outcome.LastResult is not the
    // open's: the open reports the code returned here).
    marks.SaveExisted = false;
    if (!saveMode) return ResultOk;
    if (!CreateStoreFile(save)) return Outcome.LastResult;
    const uint8_t headerByte = 0;
    if (!WriteStoreFile(save, &headerByte, 1)) {
      const uint16_t code = Outcome.LastResult;
      CloseStoreFileForTeardown(save);
      return code;
    }
    if (!CloseStoreFile(save)) {
      const uint16_t code = Outcome.LastResult;
      if (save.Handle != NotOpenHandle) CloseStoreFileForTeardown(save);
      return code;
    }
    created = true;
  }
}

}  // namespace

bool AllocateKeyTable(StoreBlock& store) {
  uint32_t entries = static_cast<uint32_t>(store.KeyCount) + 1;
  uint32_t tableCharge = entries * KeyTablePointerCharge;
  if (!HeapHasRoom(tableCharge)) return false;
  auto** table =
      static_cast<KeyDescriptor**>(HeapGet(tableCharge, entries * sizeof(KeyDescriptor*)));
  if (table == nullptr) return false;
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
      return false;
    }
    table[i] = new (memory) KeyDescriptor();
  }
  store.KeyTable = table;
  return true;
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
  FilesTaken taken;
  taken.Store = store;

  AssignStoreFile(store->DataFile, dataName);
  NoteFailure(StoreFileRole::DataFile);
  if (!OpenStoreFile(store->DataFile, readOnly)) return GiveUp(taken, Outcome.LastResult);
  taken.DataFileOpen = true;

  KeyDescriptor entry0;
  uint8_t indexInvalid = 0;
  if (!ReadDataHeader(*store, entry0, indexInvalid)) return GiveUp(taken, Outcome.LastResult);
  if (entry0.PageLength < MinimumRecordLength) {
    NoteFailure(StoreFileRole::DataFile, HeaderField::RecordLength, 0, entry0.PageLength);
    return GiveUp(taken, ResultRecordLengthTooSmall);
  }
  // Byte 16 is the key count; read as a signed byte a damaged value such as 0xFF would be
  // negative and pass the limit, leaving no room for entry 0 in the key table.
  if (static_cast<uint8_t>(store->KeyCount) > MaxKeys) {
    NoteFailure(StoreFileRole::DataFile, HeaderField::KeyCount, 0,
                static_cast<uint8_t>(store->KeyCount));
    return GiveUp(taken, ResultTooManyKeys);
  }
  NoteFailure(StoreFileRole::None);

  if (!AllocateKeyTable(*store)) return GiveUp(taken, ResultNoRoomForKeyTable);
  taken.KeyTable = true;
  *store->KeyTable[0] = entry0;

  if (store->KeyCount > 0) {
    AssignStoreFile(store->IndexFile, indexName);
    if (!OpenStoreFile(store->IndexFile, readOnly)) {
      NoteFailure(StoreFileRole::IndexFile);
      uint16_t code = Outcome.LastResult;
      if (code != ResultTooManyOpenFiles && code != ResultDriveNotReady) code = ResultIndexUnusable;
      return GiveUp(taken, code);
    }
    taken.IndexFileOpen = true;
  }

  store->RowLength = 0;
  store->LargestPageCount = 0;
  for (int k = 1; k <= store->KeyCount; ++k) {
    if (!SetUpKey(*store, k)) return GiveUp(taken, Outcome.LastResult);
  }
  store->KeyTable[0]->HeaderChanged = false;

  if (indexInvalid != 0) {
    NoteFailure(StoreFileRole::IndexFile, HeaderField::IndexInvalid, 0, indexInvalid);
    return GiveUp(taken, ResultIndexUnusable);
  }
  NoteFailure(StoreFileRole::None);
  if (!AppendOpenStore(store)) return GiveUp(taken, Outcome.LastResult);
  return store;
}

SaveFileState ClassifySaveFile(StoreBlock& store, StoreFile& saveFile, bool readOnly,
                               int32_t& size) {
  if (!StoreFileSize(saveFile, size)) return SaveFileState::Failed;
  if (size == SaveEmptySize) return SaveFileState::Empty;
  if (size == (store.KeyCount + 1) / 8 + 4) {
    uint8_t tag[2];
    if (!ReadStoreFileAt(saveFile, 1, 2, tag)) return SaveFileState::Failed;
    if (LoadLe16(tag) == SaveTagEnd) return SaveFileState::Closed;
  }
  if (!readOnly) return SaveFileState::Pending;
  Fail(ResultSaveFilePending);
  return SaveFileState::Failed;
}

uint16_t OpenStoreWork(StoreHandle& handle, std::string_view baseName, bool readOnly,
                       bool forceReadOnly, bool saveMode) {
  if (forceReadOnly) readOnly = true;
  if (readOnly) saveMode = false;

  StoreNameParts data = SplitStoreName(baseName);
  StoreNameParts index = SplitStoreName(data.Rest);
  std::string dataName = MakeFileName(data.First, DataFileExtension);
  std::string indexName = MakeFileName(index.First, IndexFileExtension);
  std::string saveName = MakeFileName(data.First, SaveFileExtension);

  OpenHeld held;
  AssignStoreFile(held.Save, saveName);
  const uint16_t prepared = PrepareSaveFile(held.Save, readOnly, saveMode, held.Marks);
  if (prepared != ResultOk) return FailOpen(held, prepared);

  StoreBlock* store = OpenStoreFiles(dataName, indexName, readOnly);
  if (store == nullptr) return FailOpen(held, Outcome.LastResult, StoreFileRole::None);
  held.Store = store;

  bool pending = false;
  int32_t saveFileSize = 0;
  if (held.Marks.SaveExisted) {
    const SaveFileState state = ClassifySaveFile(*store, held.Save, readOnly, saveFileSize);
    if (state == SaveFileState::Failed) return FailOpen(held, Outcome.LastResult);
    pending = state == SaveFileState::Pending;
  }

  store->SaveFile = held.Save;
  held.SaveInStore = true;
  store->IsReadOnly = readOnly;
  store->SaveMode = saveMode;

  if (pending && !ReplaySaveFile(*store, saveFileSize)) return FailOpen(held, Outcome.LastResult);

  if (!saveMode) {
    if (held.Marks.SaveOpened && !CloseStoreFile(store->SaveFile)) {
      return FailOpen(held, Outcome.LastResult);
    }
    if (!readOnly && held.Marks.SaveExisted && !DeleteStoreFile(store->SaveFile)) {
      return FailOpen(held, Outcome.LastResult);
    }
  }

  handle = store;
  store->Signature[0] = StoreSignature1;
  store->Signature[1] = StoreSignature2;
  return ResultOk;
}

}  // namespace offsweep
