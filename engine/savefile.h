// The save file and its replay: page images and header images written back to their places
// in the index and data files when a store with a pending save file is opened.
#pragma once

#include "engine/records.h"
#include "engine/save_file_format.h"

namespace offsweep {

// Writes every block of the store's pending save file back to its place (from the start of
// the file up to its end block), writes and flushes the data-file header and the index file,
// then empties the save file. A file cut short counts as finished (success, emptied). Any
// other failure gives 10180 and leaves the save file as it was, blocks and all. Returns
// whether the replay succeeded; on failure LastOk is false with the code (the file layer's
// when emptying the save file failed).
// `saveFileSize` (the file's size, as the open found it) bounds how far the file may reach
// past the pages a key has: no save file holds more new pages than it has page images.
[[nodiscard]] bool ReplaySaveFile(StoreBlock& store, int32_t saveFileSize);
// Cuts the save file back to its header byte and flushes it (its position then at its end).
// Returns whether it did; on failure LastOk is false with the file layer's code.
[[nodiscard]] bool EmptySaveFile(StoreBlock& store);

// What the replay takes as given from before its first block: the save file's size and each
// key's AllocatedCount (entry k for key k), which a damaged header block must not raise.
struct ReplayLimits {
  int32_t SaveFileSize = 0;
  int32_t AllocatedAtStart[MaxKeys + 1] = {};
};

// One block of the replay, the save file positioned just after its tag. A block that names
// no key of the store, or a page or slot outside the file's signed 32-bit range, is damaged:
// 10180, nothing written. So is a page image for a page further past its key's pages than
// the save file has room for page images, and a header block that releases a slot outside 1
// to its own AllocatedCount: neither may grow a file. Otherwise the file layer's (or
// WritePage's) code on failure. Each returns whether the block was replayed.
[[nodiscard]] bool ReplayPageImageBlock(StoreBlock& store, uint16_t itemCount,
                                        const ReplayLimits& limits);
[[nodiscard]] bool ReplayHeaderBlock(StoreBlock& store);

}  // namespace offsweep
