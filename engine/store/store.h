// Stores. A store is a data file of fixed-length records and an index file of keys, each key a
// B-tree of pages in its own column of the index file, with a save file beside them. This
// subsystem names a store's files, opens a store (the data file's header checked against the
// file, each key's header read into its descriptor and checked, a pending save file replayed
// before the open completes), closes it (pending pages and headers written back unless it
// was opened read-only or with SaveMode), keeps the list of open stores, and reads and writes
// the headers and the records. The in-memory records that every subsystem of the engine
// shares are in records.h; every byte goes through the file layer (engine/file).
//
// This header: names, open and close, the open-store list, the data-file header and records,
// the index file's key headers and key descriptors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/store/records.h"

namespace offsweep {

// A store file's name: the base gets `extension` in place of its own (after its last '.',
// when no '\' follows it) or after a new '.'; inputs and result cut to 64 characters.
// Never fails.
std::string MakeFileName(std::string_view base, std::string_view extension);
struct StoreNameParts {
  std::string First;
  std::string Rest;
};
// Removes every space, then splits at the first ';' (without one both parts are the whole).
StoreNameParts SplitStoreName(std::string_view name);

// Failed: the save file's state could not be told (Outcome.LastResult holds why).
enum class SaveFileState { Empty, Closed, Pending, Failed };
// Sorts an open save file into its state: one byte is empty; (KeyCount + 1) div 8 + 4 bytes
// with 2000 at offset 1 is closed; anything else pending. A failed size or read is Failed
// with the file layer's code; with `readOnly` a pending one is Failed with 10440. `size`
// receives the file's size (what a replay may take from it is bounded by it).
[[nodiscard]] SaveFileState ClassifySaveFile(StoreBlock& store, StoreFile& saveFile, bool readOnly,
                                             int32_t& size);

// The open and close work (OpenStore and CloseStore run them between the entry and exit
// steps, and report the code they return: 0 on success). OpenStoreWork sets `handle` only on
// success; on failure it releases everything it took, deletes a save file it created, and
// returns the failing step's code. CloseStoreWork (also what CloseAllStores runs) writes back
// pending pages and headers unless the store is read-only or runs with SaveMode (or
// `writeBack` is false); if that fails the store stays open and the code is returned; else it
// is released, `*callerHandle` (when given) becomes nullptr, and a failed close gives 10160.
// Neither looks at the outcome it is entered with.
[[nodiscard]] uint16_t OpenStoreWork(StoreHandle& handle, std::string_view baseName, bool readOnly,
                                     bool forceReadOnly, bool saveMode);
[[nodiscard]] uint16_t CloseStoreWork(StoreBlock* store, StoreHandle* callerHandle,
                                      bool writeBack = true);
// Tears a store down: forgets its pages, closes its index and data files, frees descriptors,
// table and block, removes it from OpenStoreList. Runs to the end even when a close fails;
// returns false when a close failed.
bool DiscardStore(StoreBlock* store);

// OpenStoreList: whether the store is in it; appending takes the heap-room test first and
// returns whether the store went in (false with 10100 when there is no room for the node, the
// list unchanged); removing a store that is not in it changes nothing.
bool IsOpenStore(const StoreBlock* store);
[[nodiscard]] bool AppendOpenStore(StoreBlock* store);
void RemoveOpenStore(StoreBlock* store);

// Builds the StoreBlock: opens the data file, reads and checks its header, takes the key
// table, opens the index file and sets up every key from its header, then registers the
// store. Returns it, or nullptr with Outcome.LastOk false, the failing step's code in
// Outcome.LastResult and everything it took released.
StoreBlock* OpenStoreFiles(std::string_view dataName, std::string_view indexName, bool readOnly);
// Takes the whole key table (KeyCount + 1 descriptors) into the store: true, or false with
// nothing taken when the heap has no room (the caller reports 10030). Leaves Outcome.LastOk and
// Outcome.LastResult alone.
[[nodiscard]] bool AllocateKeyTable(StoreBlock& store);
void FreeKeyTable(StoreBlock& store);
// Closes a file while a store is being torn down. A close that DOS refuses is tried once more
// so that no handle is left behind; returns false when the first close failed (Outcome.LastOk and
// Outcome.LastResult are left to the caller to set).
bool CloseStoreFileForTeardown(StoreFile& file);

// Header of entry k: k = 0 the data file's 21 bytes (ReadHeader also sets KeyCount and gives
// IndexInvalid), k >= 1 the key's 26 bytes at its ColumnOffset in row 0 of the index file.
// Each returns whether it succeeded: on failure Outcome.LastOk is false with the file layer's code,
// on success Outcome.LastOk and Outcome.LastResult are left as they were. An entry number outside
// 0..KeyCount (as a damaged save file may name) is refused with 10164 untouched.
[[nodiscard]] bool ReadHeader(StoreBlock& store, int k, uint8_t* indexInvalid = nullptr);
// The data-file header read into a descriptor of its own (the key table does not exist yet
// when the open reads it); sets the store's KeyCount from byte 16 and gives byte 20.
[[nodiscard]] bool ReadDataHeader(StoreBlock& store, KeyDescriptor& entry0, uint8_t& indexInvalid);
[[nodiscard]] bool WriteHeader(StoreBlock& store, int k, uint8_t indexInvalid = 0);
// The data file's header (byte 20 clear) written only when it differs from what the file
// holds (DataHeaderOnDisk); true when nothing had to be written.
[[nodiscard]] bool WriteDataHeaderIfChanged(StoreBlock& store);
// The key headers alone (k in 1..KeyCount, not checked here).
[[nodiscard]] bool ReadKeyHeader(StoreBlock& store, int k);
[[nodiscard]] bool WriteKeyHeader(StoreBlock& store, int k);
// Flushes the data file; returns whether that succeeded (a failure is in Outcome.LastOk too, which
// is how WriteRecord reports it).
bool FlushDataFile(StoreBlock& store);
// Puts slot n of entry k on its free chain (record n for k = 0, page n of key k for k >= 1).
// Returns whether it did, in the way of the header steps; a failed write changes nothing.
[[nodiscard]] bool ReleaseSlot(StoreBlock& store, int k, int32_t n);

// Position of page n of key k in the index file, n * RowLength + ColumnOffset, for a transfer
// of `count` bytes; -1 with 10140 when those bytes leave the signed 32-bit range.
int32_t PagePosition(const StoreBlock& store, int k, int32_t pageNo, int32_t count);
// Derives the key length from a page length: 6 + 62 * (L + 9) with L in 1..30; 0 on failure
// with Outcome.LastResult 10120 or 10121 set.
uint8_t KeyLengthFromPageLength(int32_t pageLength);

}  // namespace offsweep
