// The save file and its replay: page images and header images written back to their places
// in the index and data files when a store with a pending save file is opened.
//
// How a store survives a writer that stops half way
// -------------------------------------------------
// Beside ALLFILES.DAT and ALLFILES.IX lies the save file ALLFILES.DIA. A writer that opens the
// store with SaveMode (the host's own programs; this program never does) keeps it open and,
// before it changes index pages or headers in place, appends their new images to it: each page
// image with its key and page number, each header image with its entry (0 for the data file),
// then an end block. The engine's share of that order of writes:
//   - a page whose image went into the save file is Logged; WritePage commits the save file
//     before it writes a Logged page, so no page reaches the index file ahead of its image;
//   - WriteRecord with SaveMode commits the data file after every record;
//   - CloseStore with SaveMode writes neither pages nor headers and leaves the save file.
//
// The save file's states at open (ClassifySaveFile, engine/store/store.h):
//   Empty    one byte, the header byte alone: nothing to replay;
//   Closed   (KeyCount + 1) / 8 + 4 bytes with an end block at offset 1: nothing to replay;
//   Pending  anything else: ReplaySaveFile runs before the open goes on. A read-only open of a
//            pending save file fails with 10440 and touches no file.
//
// The replay, and what a cut at each step leaves for the next open:
//   1. Every block from offset 1 up to the end block is written to its place. The header byte
//      is passed over, not rewritten. Cut here, the save file still holds every block and the
//      next open replays it from the start; each block gives its place the same bytes however
//      often it is written (a header block sets the counts it carries, not a sum), so a replay
//      repeated is a replay done once.
//   2. After the end block the data-file header is written and the data file committed, then
//      the index file committed. Cut here: as in 1.
//   3. The save file is cut back to its header byte and committed. Cut before the commit, the
//      file holds its blocks (replayed again, as in 1) or the header byte alone (nothing to do).
// A save file that ends before its end block, or inside a block, is a writer cut while it was
// appending: the complete blocks are applied and the file is emptied (steps 2 and 3 are not
// made). Anything else that does not parse (an unknown tag, a block naming no key, a page or
// slot that would grow a file) fails the open with 10180; the store's files keep what the
// blocks before it wrote, the save file is left byte for byte and with its time stamp, and the
// store stays unopenable until the save file is mended or moved aside.
//
// A store opened for writing without SaveMode (the sweep) replays a pending save file and then
// deletes it. The sweep's own writes need no save file: it changes nothing but descriptions in
// place, and orders its writes so that any cut leaves entries the next sweep completes.
#pragma once

#include "engine/savefile/save_file_format.h"
#include "engine/store/records.h"

namespace offsweep {

// Writes every block of the store's pending save file back to its place (from the start of
// the file up to its end block), writes and flushes the data-file header and the index file,
// then empties the save file. A file cut short counts as finished (success, emptied). Any
// other failure gives 10180 and leaves the save file as it was, blocks and all. Returns
// whether the replay succeeded; on failure Outcome.LastOk is false with the code (the file layer's
// when emptying the save file failed).
// `saveFileSize` (the file's size, as the open found it) bounds how far the file may reach
// past the pages a key has: no save file holds more new pages than it has page images.
[[nodiscard]] bool ReplaySaveFile(StoreBlock& store, int32_t saveFileSize);
// Cuts the save file back to its header byte and flushes it (its position then at its end).
// Returns whether it did; on failure Outcome.LastOk is false with the file layer's code.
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

// The replay's own tests of a block, for a reader that wants to know beforehand what the
// replay will refuse (the verifier): whether a page image of key `keyNo` (1 to KeyCount, with
// a usable key length) may be written at page `pageNo`, and whether a header block of entry
// k, with the 26 header bytes `header` and the free-chain link `link`, fits the store.
[[nodiscard]] bool PageImagePlaceFits(const StoreBlock& store, const ReplayLimits& limits,
                                      uint16_t keyNo, int32_t pageNo);
[[nodiscard]] bool HeaderBlockFits(const StoreBlock& store, uint16_t k, const uint8_t* header,
                                   int32_t link);

}  // namespace offsweep
