/*
 * Moves a store's header between the file and the descriptors in memory, and puts released slots
 * on the free chains. Number 0 stands for the data file, whose header is handled here; keys from 1
 * up go to the key header routines. ReleaseSlot changes the header only in memory and marks it, so
 * WriteHeader has to follow for the file to agree.
 */
#include "engine/engine_state.h"
#include "platform/little_endian.h"
#include "engine/storefile.h"
#include "engine/store.h"
#include "engine/data_file_format.h"

namespace offsweep {

namespace {

bool EntryExists(const StoreBlock& store, int k) {
  return k >= 0 && k <= store.KeyCount && store.KeyTable != nullptr;
}

}  // namespace

void ReadDataHeader(StoreBlock& store, KeyDescriptor& entry0, uint8_t& indexInvalid) {
  ClearResult();
  uint8_t header[DataHeaderLength];
  ReadStoreFileAt(store.DataFile, 0, DataHeaderLength, header);
  if (!LastOk) return;
  // Reached only after a full read, so a failed one leaves the descriptor and KeyCount as they
  // were. The values are copied as found, without a range check.
  entry0.FreeHead = LoadLe32(&header[DataFreeHeadAt]);
  entry0.FreeCount = LoadLe32(&header[DataFreeCountAt]);
  entry0.AllocatedCount = LoadLe32(&header[DataAllocatedCountAt]);
  entry0.PageLength = LoadLe32(&header[DataRecordLengthAt]);
  store.KeyCount = static_cast<int8_t>(header[DataKeyCountAt]);
  indexInvalid = header[DataIndexInvalidAt];
}

void ReadHeader(StoreBlock& store, int k, uint8_t* indexInvalid) {
  if (!EntryExists(store, k)) return Fail(ResultBadKeyNumber);
  if (k >= 1) return ReadKeyHeader(store, k);
  // After a failed read the caller's flag becomes 0, so LastOk has to be looked at before it.
  uint8_t invalid = 0;
  ReadDataHeader(store, *store.KeyTable[0], invalid);
  if (indexInvalid != nullptr) *indexInvalid = invalid;
}

void WriteHeader(StoreBlock& store, int k, uint8_t indexInvalid) {
  if (!EntryExists(store, k)) return Fail(ResultBadKeyNumber);
  if (k >= 1) return WriteKeyHeader(store, k);
  ClearResult();
  const KeyDescriptor& entry0 = *store.KeyTable[0];
  uint8_t header[DataHeaderLength];
  StoreLe32(&header[DataFreeHeadAt], entry0.FreeHead);
  StoreLe32(&header[DataFreeCountAt], entry0.FreeCount);
  StoreLe32(&header[DataAllocatedCountAt], entry0.AllocatedCount);
  StoreLe32(&header[DataRecordLengthAt], entry0.PageLength);
  StoreLe32(&header[DataKeyCountAt], store.KeyCount);
  header[DataIndexInvalidAt] = indexInvalid;
  WriteStoreFileAt(store.DataFile, 0, DataHeaderLength, header);
}

void FlushDataFile(StoreBlock& store) { FlushStoreFile(store.DataFile); }

void ReleaseSlot(StoreBlock& store, int k, int32_t n) {
  if (!EntryExists(store, k)) return Fail(ResultBadKeyNumber);
  KeyDescriptor& entry = *store.KeyTable[k];
  entry.HeaderChanged = true;
  uint8_t link[FreeLinkLength];
  StoreLe32(link, entry.FreeHead);
  StoreFile& file = k == 0 ? store.DataFile : store.IndexFile;
  int32_t position =
      k == 0 ? CheckedPosition(n, entry.PageLength, 0, FreeLinkLength)
             : PagePosition(store, k, n, FreeLinkLength);
  // With FreeHead 7, releasing slot 12 writes 7 into slot 12 and then makes 12 the head. The link
  // goes first so that a failed write leaves the chain in memory unchanged; a failure already
  // standing on entry also stops the release.
  if (LastOk) WriteStoreFileAt(file, position, FreeLinkLength, link);
  if (!LastOk) return;
  entry.FreeHead = n;
  // A damaged count may stand at the top of the range; it wraps instead of overflowing.
  entry.FreeCount = static_cast<int32_t>(static_cast<uint32_t>(entry.FreeCount) + 1u);
}

}  // namespace offsweep
