#include "testkit/savefile_writer.h"

#include <algorithm>
#include <stdexcept>

#include "platform/little_endian.h"
#include "testkit/test_environment.h"

using namespace offsweep;

namespace testkit {

namespace {

constexpr uint16_t TagHeader = 1000;
constexpr uint16_t TagEnd = 2000;
constexpr size_t HeaderBlockLength = 34;
constexpr size_t HeaderImageOffset = 4;
constexpr size_t FreeLinkOffset = 30;

size_t PackedLength(const SavePageImage& image) {
  return 6 + image.Items.size() * (static_cast<size_t>(image.KeyLength) + 9);
}

}  // namespace

Bytes PackedPageOf(const SavePageImage& image) {
  Bytes page = PackIndexPage(image.KeyLength, image.LeftChild, image.Items);
  page.resize(PackedLength(image));
  return page;
}

Bytes EncodePageImageBlock(const SavePageImage& image) {
  if (image.Items.empty() || image.Items.size() > 62) {
    throw std::invalid_argument("EncodePageImageBlock: a page image holds 1 to 62 items");
  }
  Bytes page = PackedPageOf(image);  // checks the key length
  size_t packed = page.size();
  Bytes block;
  PutLe16(block, 0, static_cast<uint16_t>(image.Items.size()));
  PutLe16(block, 2, image.KeyNo);
  PutBytes(block, 4, Bytes(page.begin() + 4, page.end()));
  if (image.Bytes4And5) PutLe16(block, 4, *image.Bytes4And5);
  PutLe32(block, packed, image.PageNo);
  PutLe32(block, packed + 4, image.LeftChild);
  return block;
}

Bytes EncodeDataHeaderBlock(const DataFileHeader& header, int32_t freeLink) {
  Bytes block(HeaderBlockLength, 0);
  PutLe16(block, 0, TagHeader);
  PutLe16(block, 2, 0);
  PutBytes(block, HeaderImageOffset, EncodeDataHeader(header));
  PutLe32(block, FreeLinkOffset, freeLink);
  return block;
}

Bytes EncodeKeyHeaderBlock(uint16_t keyNo, const KeyFileHeader& header, int32_t freeLink) {
  Bytes block(HeaderBlockLength, 0);
  PutLe16(block, 0, TagHeader);
  PutLe16(block, 2, keyNo);
  PutBytes(block, HeaderImageOffset, EncodeKeyHeader(header));
  PutLe32(block, FreeLinkOffset, freeLink);
  return block;
}

Bytes EncodeEndBlock() { return EncodeTag(TagEnd); }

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

size_t BlockOffset(const std::vector<Bytes>& blocks, size_t i) {
  size_t offset = 1;
  for (size_t b = 0; b < i && b < blocks.size(); ++b) offset += blocks[b].size();
  return offset;
}

Bytes MakeClosedSaveFile(int keyCount, uint8_t fill) {
  Bytes image(static_cast<size_t>((keyCount + 1) / 8 + 4), fill);
  PutLe16(image, 1, TagEnd);
  return image;
}

Bytes CutShort(const Bytes& image, size_t length) {
  return Bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(std::min(length, image.size())));
}

Bytes InsertTag(const Bytes& image, size_t offset, uint16_t tag) {
  Bytes result = CutShort(image, offset);
  PutLe16(result, result.size(), tag);
  if (offset < image.size()) {
    result.insert(result.end(), image.begin() + static_cast<std::ptrdiff_t>(offset), image.end());
  }
  return result;
}

void WriteSaveFile(const std::string& path, const Bytes& image) { WriteHostFile(path, image); }

PendingLeafRepair MakePendingLeafRepair(const Bytes& index) {
  const int32_t column = LoadLe32(&index[12]);  // key 1's page length
  const int32_t pageLength = LoadLe32(&index[static_cast<size_t>(column) + 12]);
  const int32_t row = column + pageLength;
  const int32_t allocated = LoadLe32(&index[static_cast<size_t>(column) + 8]);
  const int keyLength = (pageLength - 6) / 62 - 9;
  PendingLeafRepair repair;
  repair.DamagedIndex = index;
  std::vector<Bytes> blocks;
  for (int32_t n = 1; n <= allocated; ++n) {
    const size_t offset =
        static_cast<size_t>(n) * static_cast<size_t>(row) + static_cast<size_t>(column);
    const uint8_t* page = &index[offset];
    SavePageImage image;
    image.KeyNo = 2;
    image.KeyLength = keyLength;
    image.PageNo = n;
    image.LeftChild = LoadLe32(page + 2);
    bool leaf = image.LeftChild == 0;
    for (int i = 0; i < LoadLe16(page); ++i) {
      const uint8_t* item = page + 6 + i * (keyLength + 9);
      image.Items.push_back({LoadLe32(item), LoadLe32(item + 4),
                             std::string(reinterpret_cast<const char*>(item + 9), item[8])});
      leaf = leaf && image.Items.back().Child == 0;
    }
    if (!leaf || image.Items.empty()) continue;
    PutLe16(repair.DamagedIndex, offset, 0);
    blocks.push_back(EncodePageImageBlock(image));
    repair.Leaves.push_back(image);
  }
  blocks.push_back(EncodeEndBlock());
  repair.SaveFile = MakeSaveFile(blocks);
  return repair;
}

}  // namespace testkit
