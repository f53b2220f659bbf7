// The verifier's working state, shared by its steps (data file, keys, trees, save file): the
// store's files opened for reading, a StoreBlock and key descriptors of its own (never
// registered as an open store and never signed, so no public operation accepts it), the
// files' sizes, and the bitmaps of free slots.
#pragma once

#include <cstdint>
#include <string>

#include "engine/store/records.h"
#include "engine/verifier/free_chain.h"
#include "engine/verifier/slot_bitmap.h"
#include "engine/verifier/verify_store.h"

namespace offsweep {

struct VerifyContext {
  const VerifySink* Sink = nullptr;
  VerifyReport* Report = nullptr;
  StoreBlock Store;
  KeyDescriptor Entries[MaxKeys + 1];
  KeyDescriptor* Table[MaxKeys + 1] = {};
  int32_t DataSize = 0;
  int32_t IndexSize = 0;
  int32_t RecordsPresent = 0;  // whole records after slot 0 that the data file holds
  SlotBitmap FreeRecords;      // over 1..min(AllocatedCount, RecordsPresent)
  bool RecordsUsable = false;  // the record length allows records to be found
  int KeysSetUp = 0;           // keys 1..KeysSetUp have a usable header and column
};

// Hands a finding to the sink and counts it.
void Found(VerifyContext& c, VerifyLevel level, const VerifyPlace& place, std::string text);
inline VerifyPlace DataPlace(int32_t record = 0) {
  VerifyPlace place;
  place.File = VerifyFile::Data;
  place.Record = record;
  return place;
}
inline VerifyPlace IndexPlace(int key, int32_t page = 0, int item = 0) {
  VerifyPlace place;
  place.File = VerifyFile::Index;
  place.Key = key;
  place.Page = page;
  place.Item = item;
  return place;
}

// A key text in double quotes, bytes outside printable ASCII (and '"', '\') as \xNN.
std::string QuotedKeyText(const uint8_t* text, int length);

// The pages of key k that lie wholly inside the index file (once every column is known).
int32_t PagesPresent(const VerifyContext& c, int k);

// The findings of a free-chain walk: `header` is the place of the chain's head, `placeOf`
// gives the place of slot n, `slot` names a slot ("record", "page").
void ReportFreeChain(VerifyContext& c, const VerifyPlace& header, const FreeChainWalk& walk,
                     int32_t allocated, int32_t freeCount, const char* slot,
                     VerifyPlace (*placeOf)(const VerifyPlace&, int32_t));

// The steps of VerifyStore, in this order.
// The data file's header has been read into c.Table[0] and c.Store.KeyCount.
void VerifyDataFile(VerifyContext& c, uint8_t indexInvalid);
void VerifyKeyHeaders(VerifyContext& c);
void VerifyKey(VerifyContext& c, int k);  // its header fields, free chain and tree
void VerifyKeyTree(VerifyContext& c, int k, const SlotBitmap& freePages, KeyShape& shape);
void VerifySaveFile(VerifyContext& c, StoreFile& save);

}  // namespace offsweep
