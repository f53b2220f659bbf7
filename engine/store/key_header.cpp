#include "engine/engine_state.h"
#include "engine/file/storefile.h"
#include "engine/store/index_file_format.h"
#include "engine/store/store.h"
#include "platform/base/little_endian.h"

namespace offsweep {

// Callers (ReadHeader, WriteHeader) have checked that key k exists.
bool ReadKeyHeader(StoreBlock& store, int k) {
  KeyDescriptor& key = *store.KeyTable[k];
  uint8_t header[KeyHeaderLength];
  if (!ReadStoreFileAt(store.IndexFile, key.ColumnOffset, KeyHeaderLength, header)) return false;
  key.FreeHead = LoadLe32(&header[KeyFreeHeadAt]);
  key.FreeCount = LoadLe32(&header[KeyFreeCountAt]);
  key.AllocatedCount = LoadLe32(&header[KeyAllocatedCountAt]);
  key.PageLength = LoadLe32(&header[KeyPageLengthAt]);
  key.RootPage = LoadLe32(&header[KeyRootPageAt]);
  key.AllowDuplicates = header[KeyAllowDuplicatesAt] != 0;
  key.KeyTrailer = LoadLeU32(&header[KeyTrailerAt]);
  return true;
}

bool WriteKeyHeader(StoreBlock& store, int k) {
  const KeyDescriptor& key = *store.KeyTable[k];
  uint8_t header[KeyHeaderLength];
  StoreLe32(&header[KeyFreeHeadAt], key.FreeHead);
  StoreLe32(&header[KeyFreeCountAt], key.FreeCount);
  StoreLe32(&header[KeyAllocatedCountAt], key.AllocatedCount);
  StoreLe32(&header[KeyPageLengthAt], key.PageLength);
  StoreLe32(&header[KeyRootPageAt], key.RootPage);
  header[KeyAllowDuplicatesAt] = key.AllowDuplicates ? 1 : 0;
  header[KeyUnusedAt] = 0;  // not used by any reader; written as 0
  StoreLeU32(&header[KeyTrailerAt], key.KeyTrailer);
  return WriteStoreFileAt(store.IndexFile, key.ColumnOffset, KeyHeaderLength, header);
}

int32_t PagePosition(const StoreBlock& store, int k, int32_t pageNo, int32_t count) {
  return CheckedPosition(pageNo, store.RowLength, store.KeyTable[k]->ColumnOffset, count);
}

uint8_t KeyLengthFromPageLength(int32_t pageLength) {
  // G = (P * 10000 - 60000) div 62 - 90000 in signed 32 bits, the products wrapping as on the
  // 16-bit machine (so that a damaged length gets the code it always got); a valid length
  // gives G = 10000 * L.
  auto scaled = static_cast<int32_t>(static_cast<uint32_t>(pageLength) * 10000u - 60000u);
  int32_t g = scaled / MaxPageItems - 90000;
  if (g / 10000 * 10000 != g) {
    Fail(ResultBadPageLength);
    return 0;
  }
  if (g > 300000 || g < 10000) {
    Fail(ResultBadKeyLength);
    return 0;
  }
  int32_t keyLength = g / 10000;
  // The wrap lets page lengths that differ from a valid one by a multiple of 2^28 through
  // the formula; such a page would not fit a frame, so only the exact length is accepted.
  if (pageLength != PackedPageLength(MaxPageItems, keyLength)) {
    Fail(ResultBadPageLength);
    return 0;
  }
  return static_cast<uint8_t>(keyLength);
}

}  // namespace offsweep
