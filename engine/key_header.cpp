#include "engine/engine_state.h"
#include "engine/little_endian.h"
#include "engine/storefile.h"
#include "engine/store.h"

namespace {

constexpr int32_t KeyHeaderLength = 26;
constexpr int32_t ItemsPerPage = 62;
constexpr int32_t PageHeadLength = 6;
constexpr int32_t ItemOverhead = 9;

}  // namespace

// Callers (ReadHeader, WriteHeader) have checked that key k exists.
void ReadKeyHeader(StoreBlock& store, int k) {
  ClearResult();
  KeyDescriptor& key = *store.KeyTable[k];
  uint8_t header[KeyHeaderLength];
  ReadStoreFileAt(store.IndexFile, key.ColumnOffset, KeyHeaderLength, header);
  if (!LastOk) return;
  key.FreeHead = LoadLe32(&header[0]);
  key.FreeCount = LoadLe32(&header[4]);
  key.AllocatedCount = LoadLe32(&header[8]);
  key.PageLength = LoadLe32(&header[12]);
  key.RootPage = LoadLe32(&header[16]);
  key.AllowDuplicates = header[20] != 0;
  key.KeyTrailer = LoadLeU32(&header[22]);
}

void WriteKeyHeader(StoreBlock& store, int k) {
  ClearResult();
  const KeyDescriptor& key = *store.KeyTable[k];
  uint8_t header[KeyHeaderLength];
  StoreLe32(&header[0], key.FreeHead);
  StoreLe32(&header[4], key.FreeCount);
  StoreLe32(&header[8], key.AllocatedCount);
  StoreLe32(&header[12], key.PageLength);
  StoreLe32(&header[16], key.RootPage);
  header[20] = key.AllowDuplicates ? 1 : 0;
  header[21] = 0;  // not used by any reader; written as 0
  StoreLeU32(&header[22], key.KeyTrailer);
  WriteStoreFileAt(store.IndexFile, key.ColumnOffset, KeyHeaderLength, header);
}

int32_t PagePosition(const StoreBlock& store, int k, int32_t pageNo, int32_t count) {
  return CheckedPosition(pageNo, store.RowLength, store.KeyTable[k]->ColumnOffset, count);
}

uint8_t KeyLengthFromPageLength(int32_t pageLength) {
  // G = (P * 10000 - 60000) div 62 - 90000 in signed 32 bits, the products wrapping as on the
  // 16-bit machine (so that a damaged length gets the code it always got); a valid length
  // gives G = 10000 * L.
  auto scaled = static_cast<int32_t>(static_cast<uint32_t>(pageLength) * 10000u - 60000u);
  int32_t g = scaled / ItemsPerPage - 90000;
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
  if (pageLength != PageHeadLength + ItemsPerPage * (keyLength + ItemOverhead)) {
    Fail(ResultBadPageLength);
    return 0;
  }
  return static_cast<uint8_t>(keyLength);
}
