/*
 * Builds save files in memory as a header byte followed by blocks, each opening with a 2-byte tag:
 * the item count for a page image, other values for a header or the end. The encoders return
 * separate byte vectors that MakeSaveFile joins in the given order, and CutShort and InsertTag
 * return damaged copies. MakePendingLeafRepair first goes the other way, decoding leaf pages from
 * an index, then encodes them as the images that undo the damage it does to its copy.
 */
#include "testkit/savefile_writer.h"

#include <algorithm>
#include <stdexcept>

#include "engine/savefile/save_file_format.h"
#include "engine/store/index_file_format.h"
#include "platform/base/little_endian.h"
#include "testkit/test_environment.h"

using namespace offsweep;

namespace testkit {

namespace {

// A header block from its tag on.
constexpr size_t HeaderBlockLength = SaveTagLength + SaveHeaderBlockRest;
constexpr size_t HeaderEntryOffset = SaveTagLength + SaveHeaderEntryAt;
constexpr size_t HeaderImageOffset = SaveTagLength + SaveHeaderImageAt;
constexpr size_t FreeLinkOffset = SaveTagLength + SaveHeaderLinkAt;
// A page image block from its tag on: the key number, then the packed page from the bytes
// after its item count and left child's first half.
constexpr size_t PageKeyNumberOffset = SaveTagLength;
constexpr size_t PageBytesOffset = SaveTagLength + SavePageKeyNumberLength;

size_t PackedLength(const SavePageImage& image) {
  return static_cast<size_t>(
      PackedPageLength(static_cast<int32_t>(image.Items.size()), image.KeyLength));
}

}  // namespace

// PackIndexPage returns a page with room for 62 items; the resize drops the unused slots, so 2
// items of key length 10 leave 6 + 2 * 19 = 44 bytes.
Bytes PackedPageOf(const SavePageImage& image) {
  Bytes page = PackIndexPage(image.KeyLength, image.LeftChild, image.Items);
  page.resize(PackedLength(image));
  return page;
}

Bytes EncodePageImageBlock(const SavePageImage& image) {
  // PackIndexPage accepts an empty item list, so that case has to be caught here; it would give
  // the block tag 0.
  if (image.Items.empty() || image.Items.size() > static_cast<size_t>(MaxPageItems)) {
    throw std::invalid_argument("EncodePageImageBlock: a page image holds 1 to 62 items");
  }
  Bytes page = PackedPageOf(image);  // checks the key length
  size_t packed = page.size();
  Bytes block;
  PutLe16(block, 0, static_cast<uint16_t>(image.Items.size()));
  PutLe16(block, PageKeyNumberOffset, image.KeyNo);
  // Page bytes keep their own offsets in the block. The tag and key number displace bytes 0 to 3,
  // the item count and the low half of the left child, which is why the whole LeftChild is
  // repeated at the end.
  PutBytes(block, PageBytesOffset,
           Bytes(page.begin() + static_cast<std::ptrdiff_t>(PageBytesOffset), page.end()));
  // Has to come after the copy above, which would overwrite it.
  if (image.Bytes4And5) PutLe16(block, PageBytesOffset, *image.Bytes4And5);
  PutLe32(block, packed, image.PageNo);
  PutLe32(block, packed + SavePageNumberLength, image.LeftChild);
  return block;
}

Bytes EncodeDataHeaderBlock(const DataFileHeader& header, int32_t freeLink) {
  Bytes block(HeaderBlockLength, 0);
  PutLe16(block, 0, SaveTagHeader);
  PutLe16(block, HeaderEntryOffset, 0);
  PutBytes(block, HeaderImageOffset, EncodeDataHeader(header));
  PutLe32(block, FreeLinkOffset, freeLink);
  return block;
}

Bytes EncodeKeyHeaderBlock(uint16_t keyNo, const KeyFileHeader& header, int32_t freeLink) {
  Bytes block(HeaderBlockLength, 0);
  PutLe16(block, 0, SaveTagHeader);
  PutLe16(block, HeaderEntryOffset, keyNo);
  PutBytes(block, HeaderImageOffset, EncodeKeyHeader(header));
  PutLe32(block, FreeLinkOffset, freeLink);
  return block;
}

Bytes EncodeEndBlock() { return EncodeTag(SaveTagEnd); }

Bytes EncodeTag(uint16_t tag) {
  Bytes block;
  PutLe16(block, 0, tag);
  return block;
}

Bytes MakeSaveFile(const std::vector<Bytes>& blocks, uint8_t headerByte) {
  Bytes image{headerByte};
  for (const Bytes& block : blocks) image.insert(image.end(), block.begin(), block.end());
  return image;
}

// Counts from 1 for the header byte, and an `i` past the last block gives the file's length.
// Blocks of 52 and 2 bytes start at 1 and 53.
size_t BlockOffset(const std::vector<Bytes>& blocks, size_t i) {
  size_t offset = 1;
  for (size_t b = 0; b < i && b < blocks.size(); ++b) offset += blocks[b].size();
  return offset;
}

Bytes MakeClosedSaveFile(int keyCount, uint8_t fill) {
  // The division rounds down: 2 keys give 4 bytes, 7 keys give 5.
  Bytes image(static_cast<size_t>((keyCount + 1) / 8 + 4), fill);
  PutLe16(image, 1, SaveTagEnd);
  return image;
}

Bytes CutShort(const Bytes& image, size_t length) {
  return Bytes(image.begin(),
               image.begin() + static_cast<std::ptrdiff_t>(std::min(length, image.size())));
}

Bytes InsertTag(const Bytes& image, size_t offset, uint16_t tag) {
  Bytes result = CutShort(image, offset);
  // Appends at the end of the cut copy, so an `offset` beyond the image puts the tag right after
  // its last byte.
  PutLe16(result, result.size(), tag);
  if (offset < image.size()) {
    result.insert(result.end(), image.begin() + static_cast<std::ptrdiff_t>(offset), image.end());
  }
  return result;
}

void WriteSaveFile(const std::string& path, const Bytes& image) { WriteHostFile(path, image); }

// Needs exactly two keys: key 2's column starts where key 1's page ends, and the two page lengths
// together are taken as the row length.
PendingLeafRepair MakePendingLeafRepair(const Bytes& index) {
  const int32_t column = LoadLe32(&index[KeyPageLengthAt]);  // key 1's page length
  const int32_t pageLength = LoadLe32(&index[static_cast<size_t>(column) + KeyPageLengthAt]);
  const int32_t row = column + pageLength;
  const int32_t allocated = LoadLe32(&index[static_cast<size_t>(column) + KeyAllocatedCountAt]);
  // Inverts the page length formula: 1184 bytes give (1184 - 6) / 62 - 9 = 10.
  const int keyLength = (pageLength - PageHeadLength) / MaxPageItems - ItemOverhead;
  PendingLeafRepair repair;
  repair.DamagedIndex = index;
  std::vector<Bytes> blocks;
  for (int32_t n = 1; n <= allocated; ++n) {
    // Row 0 holds the key headers, so page n lies in row n and numbering starts at 1.
    const size_t offset =
        static_cast<size_t>(n) * static_cast<size_t>(row) + static_cast<size_t>(column);
    const uint8_t* page = &index[offset];
    SavePageImage image;
    image.KeyNo = 2;
    image.KeyLength = keyLength;
    image.PageNo = n;
    image.LeftChild = LoadLe32(page + PageLeftChildAt);
    // A leaf has no child at all: neither the left one nor one in an item, which the loop checks.
    bool leaf = image.LeftChild == 0;
    for (int i = 0; i < LoadLe16(page + PageItemCountAt); ++i) {
      const uint8_t* item = page + PackedItemOffset(i + 1, keyLength);
      image.Items.push_back(
          {LoadLe32(item + ItemRecNoAt), LoadLe32(item + ItemChildAt),
           std::string(reinterpret_cast<const char*>(item + ItemKeyAt + 1), item[ItemKeyAt])});
      leaf = leaf && image.Items.back().Child == 0;
    }
    if (!leaf || image.Items.empty()) continue;
    // Only the count is cleared, and only in the copy; the item bytes stay, and `image` was read
    // from the untouched `index`.
    PutLe16(repair.DamagedIndex, offset, 0);
    blocks.push_back(EncodePageImageBlock(image));
    repair.Leaves.push_back(image);
  }
  blocks.push_back(EncodeEndBlock());
  repair.SaveFile = MakeSaveFile(blocks);
  return repair;
}

}  // namespace testkit
