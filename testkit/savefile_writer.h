// Writers of save files byte for byte, for tests: page-image blocks for any key length and
// item count, header blocks for the data file and for keys (with or without a free-chain
// link), the end block, whole files from blocks, and the damage a test needs (a file cut
// short anywhere, a bad tag anywhere, a block naming a key the store lacks).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testkit/store_writer.h"

namespace testkit {

// A header block's link when it carries none.
constexpr int32_t NoFreeLink = -2;

// The image of one index page as a save file holds it.
struct SavePageImage {
  uint16_t KeyNo = 1;  // written as is, so any number (0, above KeyCount) can be given
  int KeyLength = 10;  // of that key, 1 to 30: the stride of the packed items
  int32_t PageNo = 1;
  int32_t LeftChild = 0;
  std::vector<PageItem> Items;  // 1 to 62; their count is the block's tag
  // Block bytes 4 and 5 (the page's bytes 4 and 5, superseded by the LeftChild at the end of
  // the block); by default the high half of LeftChild, as the page holds it.
  std::optional<uint16_t> Bytes4And5;
};

// The 6 + count * (KeyLength + 9) bytes that the image puts into the index file.
Bytes PackedPageOf(const SavePageImage& image);

// tag, key number, page bytes 4 onward, PageNo, LeftChild: P + 8 bytes. Throws
// std::invalid_argument for no items, more than 62, or a key length outside 1 to 30.
Bytes EncodePageImageBlock(const SavePageImage& image);
// The 34-byte header blocks: the data file's 21 header bytes (and 5 unused zero bytes) for
// entry 0, or key `keyNo`'s 26 header bytes, then the free-chain link.
Bytes EncodeDataHeaderBlock(const DataFileHeader& header, int32_t freeLink = NoFreeLink);
Bytes EncodeKeyHeaderBlock(uint16_t keyNo, const KeyFileHeader& header,
                           int32_t freeLink = NoFreeLink);
Bytes EncodeEndBlock();
// A lone tag, as a block: a bad one (0, 63, 999) or any other.
Bytes EncodeTag(uint16_t tag);

// The header byte followed by the blocks.
Bytes MakeSaveFile(const std::vector<Bytes>& blocks, uint8_t headerByte = 0);
// Offset of block i of such a file (i = blocks.size() gives the file's length).
size_t BlockOffset(const std::vector<Bytes>& blocks, size_t i);
// A closed save file of a store with `keyCount` keys: (keyCount + 1) / 8 + 4 bytes, 2000 at
// offset 1, the other bytes `fill`.
Bytes MakeClosedSaveFile(int keyCount, uint8_t fill = 0);

// The first `length` bytes of `image`.
Bytes CutShort(const Bytes& image, size_t length);
// `image` with a 2-byte tag inserted at `offset` (what followed moves up).
Bytes InsertTag(const Bytes& image, size_t offset, uint16_t tag);

void WriteSaveFile(const std::string& path, const Bytes& image);

// An index whose last update stopped after its page images were logged: key 2's leaf pages
// of a two-key index (as WriteFileListStore writes one) emptied on disk, and the pending save
// file whose images (one per non-empty leaf, then the end block) restore them.
struct PendingLeafRepair {
  Bytes DamagedIndex;
  Bytes SaveFile;
  std::vector<SavePageImage> Leaves;
};
PendingLeafRepair MakePendingLeafRepair(const Bytes& index);

}  // namespace testkit
