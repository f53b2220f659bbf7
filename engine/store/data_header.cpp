/*
 * Moves the data file's header between its bytes and entry 0 of the key table, and hands requests
 * for higher entries to the key header functions. A copy of the bytes last read or written lets
 * the conditional write skip a header that has not changed. Releasing a slot writes only its chain
 * link to the file; the new head and count stay in memory until a header write follows.
 */
#include <cstring>

#include "engine/data_file_format.h"
#include "engine/engine_state.h"
#include "engine/file/storefile.h"
#include "engine/store/store.h"
#include "platform/base/little_endian.h"

namespace offsweep {

namespace {

static_assert(sizeof(StoreBlock::DataHeaderOnDisk) == DataHeaderLength);

// Entry 0 is the data file, so a store with no keys still has one entry. A negative KeyCount
// refuses every k, 0 included.
bool EntryExists(const StoreBlock& store, int k) {
  return k >= 0 && k <= store.KeyCount && store.KeyTable != nullptr;
}

// The header's bytes from entry 0 and the store's key count.
void FormDataHeader(const StoreBlock& store, uint8_t indexInvalid, uint8_t* header) {
  const KeyDescriptor& entry0 = *store.KeyTable[0];
  StoreLe32(&header[DataFreeHeadAt], entry0.FreeHead);
  StoreLe32(&header[DataFreeCountAt], entry0.FreeCount);
  StoreLe32(&header[DataAllocatedCountAt], entry0.AllocatedCount);
  StoreLe32(&header[DataRecordLengthAt], entry0.PageLength);
  StoreLe32(&header[DataKeyCountAt], store.KeyCount);
  header[DataIndexInvalidAt] = indexInvalid;
}

// Writes the header and keeps what the file now holds; after a failed write that is not known.
bool WriteDataHeaderBytes(StoreBlock& store, const uint8_t* header) {
  store.DataHeaderKnown = false;
  if (!WriteStoreFileAt(store.DataFile, 0, DataHeaderLength, header)) return false;
  std::memcpy(store.DataHeaderOnDisk, header, DataHeaderLength);
  store.DataHeaderKnown = true;
  return true;
}

}  // namespace

bool ReadDataHeader(StoreBlock& store, KeyDescriptor& entry0, uint8_t& indexInvalid) {
  uint8_t header[DataHeaderLength];
  if (!ReadStoreFileAt(store.DataFile, 0, DataHeaderLength, header)) return false;
  entry0.FreeHead = LoadLe32(&header[DataFreeHeadAt]);
  entry0.FreeCount = LoadLe32(&header[DataFreeCountAt]);
  entry0.AllocatedCount = LoadLe32(&header[DataAllocatedCountAt]);
  entry0.PageLength = LoadLe32(&header[DataRecordLengthAt]);
  // Only the low byte of the stored count is taken, as a signed number: 0xFF gives -1.
  store.KeyCount = static_cast<int8_t>(header[DataKeyCountAt]);
  indexInvalid = header[DataIndexInvalidAt];
  std::memcpy(store.DataHeaderOnDisk, header, sizeof header);
  store.DataHeaderKnown = true;
  return true;
}

bool ReadHeader(StoreBlock& store, int k, uint8_t* indexInvalid) {
  if (!EntryExists(store, k)) {
    Fail(ResultBadKeyNumber);
    return false;
  }
  if (k >= 1) return ReadKeyHeader(store, k);
  uint8_t invalid = 0;
  if (!ReadDataHeader(store, *store.KeyTable[0], invalid)) return false;
  if (indexInvalid != nullptr) *indexInvalid = invalid;
  return true;
}

bool WriteHeader(StoreBlock& store, int k, uint8_t indexInvalid) {
  if (!EntryExists(store, k)) {
    Fail(ResultBadKeyNumber);
    return false;
  }
  if (k >= 1) return WriteKeyHeader(store, k);
  uint8_t header[DataHeaderLength];
  FormDataHeader(store, indexInvalid, header);
  return WriteDataHeaderBytes(store, header);
}

bool WriteDataHeaderIfChanged(StoreBlock& store) {
  uint8_t header[DataHeaderLength];
  // Formed with the flag byte at 0, so a file that holds a nonzero flag differs and is rewritten
  // with the flag clear.
  FormDataHeader(store, 0, header);
  if (store.DataHeaderKnown && std::memcmp(store.DataHeaderOnDisk, header, sizeof header) == 0) {
    return true;
  }
  return WriteDataHeaderBytes(store, header);
}

bool FlushDataFile(StoreBlock& store) { return CommitStoreFile(store.DataFile); }

// The free chain works as a stack threaded through the slots themselves. With FreeHead 7,
// releasing slot 12 writes 7 at the start of slot 12, makes 12 the head and raises FreeCount by
// one.
bool ReleaseSlot(StoreBlock& store, int k, int32_t n) {
  if (!EntryExists(store, k)) {
    Fail(ResultBadKeyNumber);
    return false;
  }
  KeyDescriptor& entry = *store.KeyTable[k];
  entry.HeaderChanged = true;
  uint8_t link[FreeLinkLength];
  StoreLe32(link, entry.FreeHead);
  StoreFile& file = k == 0 ? store.DataFile : store.IndexFile;
  int32_t position = k == 0 ? CheckedPosition(n, entry.PageLength, 0, FreeLinkLength)
                            : PagePosition(store, k, n, FreeLinkLength);
  if (position < 0 || !WriteStoreFileAt(file, position, FreeLinkLength, link)) return false;
  // The head moves only once the link is in the file; after a failed write the chain still starts
  // at the old head.
  entry.FreeHead = n;
  // A damaged count may stand at the top of the range; it wraps instead of overflowing.
  entry.FreeCount = static_cast<int32_t>(static_cast<uint32_t>(entry.FreeCount) + 1u);
  return true;
}

}  // namespace offsweep
