#include "testkit/store_writer.h"

#include <algorithm>
#include <stdexcept>

#include "platform/little_endian.h"

using namespace offsweep;

namespace testkit {

void PutBytes(Bytes& image, size_t offset, const Bytes& bytes) {
  if (image.size() < offset + bytes.size()) image.resize(offset + bytes.size(), 0);
  std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}

void PutLe16(Bytes& image, size_t offset, uint16_t value) {
  if (image.size() < offset + 2) image.resize(offset + 2, 0);
  StoreLe16(image.data() + offset, value);
}

void PutLe32(Bytes& image, size_t offset, int32_t value) {
  if (image.size() < offset + 4) image.resize(offset + 4, 0);
  StoreLe32(image.data() + offset, value);
}

Bytes EncodeDataHeader(const DataFileHeader& header) {
  Bytes bytes(21, 0);
  StoreLe32(&bytes[0], header.FreeHead);
  StoreLe32(&bytes[4], header.FreeCount);
  StoreLe32(&bytes[8], header.AllocatedCount);
  StoreLe32(&bytes[12], header.RecordLength);
  StoreLe32(&bytes[16], header.KeyCount);
  bytes[20] = header.IndexInvalid;
  return bytes;
}

Bytes MakeDataFile(const DataFileHeader& header) {
  Bytes image = EncodeDataHeader(header);
  if (header.RecordLength > 21) image.resize(static_cast<size_t>(header.RecordLength), 0);
  return image;
}

void PutRecord(Bytes& image, int32_t recordLength, int32_t n, const Bytes& record) {
  if (recordLength <= 0 || n < 0) throw std::invalid_argument("PutRecord: bad place");
  PutBytes(image, static_cast<size_t>(n) * static_cast<size_t>(recordLength), record);
}

Bytes PatternRecord(int32_t length, uint32_t seed) {
  Bytes record(static_cast<size_t>(std::max(length, 0)));
  uint32_t x = seed * 2654435761u + 12345u;
  for (auto& b : record) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return record;
}

int32_t PageLengthFor(int keyLength) { return 6 + 62 * (keyLength + 9); }

Bytes EncodeKeyHeader(const KeyFileHeader& header) {
  Bytes bytes(26, 0);
  StoreLe32(&bytes[0], header.FreeHead);
  StoreLe32(&bytes[4], header.FreeCount);
  StoreLe32(&bytes[8], header.AllocatedCount);
  StoreLe32(&bytes[12], header.PageLength);
  StoreLe32(&bytes[16], header.RootPage);
  bytes[20] = header.AllowDuplicates;
  bytes[21] = header.Unused;
  StoreLeU32(&bytes[22], header.KeyTrailer);
  return bytes;
}

int32_t ColumnOffsetOf(const std::vector<KeyFileHeader>& keys, int k) {
  int32_t offset = 0;
  for (int i = 1; i < k; ++i) offset += keys.at(static_cast<size_t>(i - 1)).PageLength;
  return offset;
}

int32_t RowLengthOf(const std::vector<KeyFileHeader>& keys) {
  return ColumnOffsetOf(keys, static_cast<int>(keys.size()) + 1);
}

Bytes MakeIndexFile(const std::vector<KeyFileHeader>& keys) {
  Bytes image;
  for (size_t k = 1; k <= keys.size(); ++k) {
    int32_t column = ColumnOffsetOf(keys, static_cast<int>(k));
    if (column < 0) throw std::invalid_argument("MakeIndexFile: negative column");
    PutBytes(image, static_cast<size_t>(column), EncodeKeyHeader(keys[k - 1]));
  }
  return image;
}

void PutPage(Bytes& image, const std::vector<KeyFileHeader>& keys, int k, int32_t pageNo,
             const Bytes& page) {
  int64_t place = int64_t{pageNo} * RowLengthOf(keys) + ColumnOffsetOf(keys, k);
  if (place < 0) throw std::invalid_argument("PutPage: negative place");
  PutBytes(image, static_cast<size_t>(place), page);
}

Bytes PackIndexPage(int keyLength, int32_t leftChild, const std::vector<PageItem>& items,
                    int itemCount) {
  if (keyLength < 1 || keyLength > 30 || items.size() > 62) {
    throw std::invalid_argument("PackIndexPage: bad key length or too many items");
  }
  Bytes page(static_cast<size_t>(PageLengthFor(keyLength)), 0);
  uint16_t count = static_cast<uint16_t>(itemCount >= 0 ? itemCount : static_cast<int>(items.size()));
  StoreLe16(&page[0], count);
  StoreLe32(&page[2], leftChild);
  size_t stride = static_cast<size_t>(keyLength) + 9;
  for (size_t i = 0; i < items.size(); ++i) {
    uint8_t* item = &page[6 + i * stride];
    StoreLe32(item, items[i].RecNo);
    StoreLe32(item + 4, items[i].Child);
    size_t n = std::min(items[i].Key.size(), static_cast<size_t>(keyLength));
    item[8] = static_cast<uint8_t>(n);
    std::copy_n(items[i].Key.begin(), n, item + 9);
  }
  return page;
}

}  // namespace testkit
