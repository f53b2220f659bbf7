/*
 * Builds data and index files as byte vectors that grow on demand. The Put functions extend an
 * image with zeros up to the place they write, so records and pages can be added in any order and
 * gaps read as zero. An index is laid out in rows: row 0 holds the key headers and row n holds
 * page n of each key, side by side in columns as wide as that key's page. MakeIndexFile writes row
 * 0, and PutPage needs the same key list to find the same columns.
 */
#include "testkit/store_writer.h"

#include <algorithm>
#include <stdexcept>

#include "engine/data_file_format.h"
#include "engine/store/index_file_format.h"
#include "platform/base/little_endian.h"

using namespace offsweep;

namespace testkit {

// Overwrites in place and never shrinks the image: 4 bytes put at 10 into a 3-byte image make it
// 14 long, with bytes 3 to 9 zero.
void PutBytes(Bytes& image, size_t offset, const Bytes& bytes) {
  if (image.size() < offset + bytes.size()) image.resize(offset + bytes.size(), 0);
  std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}

void PutLe16(Bytes& image, size_t offset, uint16_t value) {
  // The resize comes before data() is taken, since growing can move the buffer.
  if (image.size() < offset + 2) image.resize(offset + 2, 0);
  StoreLe16(image.data() + offset, value);
}

void PutLe32(Bytes& image, size_t offset, int32_t value) {
  if (image.size() < offset + 4) image.resize(offset + 4, 0);
  StoreLe32(image.data() + offset, value);
}

Bytes EncodeDataHeader(const DataFileHeader& header) {
  Bytes bytes(DataHeaderLength, 0);
  StoreLe32(&bytes[DataFreeHeadAt], header.FreeHead);
  StoreLe32(&bytes[DataFreeCountAt], header.FreeCount);
  StoreLe32(&bytes[DataAllocatedCountAt], header.AllocatedCount);
  StoreLe32(&bytes[DataRecordLengthAt], header.RecordLength);
  StoreLe32(&bytes[DataKeyCountAt], header.KeyCount);
  bytes[DataIndexInvalidAt] = header.IndexInvalid;
  return bytes;
}

Bytes MakeDataFile(const DataFileHeader& header) {
  Bytes image = EncodeDataHeader(header);
  // A record length below the header's size leaves the image at the header's length, so no header
  // field is cut off.
  if (header.RecordLength > DataHeaderLength)
    image.resize(static_cast<size_t>(header.RecordLength), 0);
  return image;
}

// Record n starts at n * recordLength, so n = 0 is the header's place. The record's size is not
// held to recordLength: a longer one runs into the next record.
void PutRecord(Bytes& image, int32_t recordLength, int32_t n, const Bytes& record) {
  if (recordLength <= 0 || n < 0) throw std::invalid_argument("PutRecord: bad place");
  PutBytes(image, static_cast<size_t>(n) * static_cast<size_t>(recordLength), record);
}

// The same seed gives the same bytes, and a shorter record is the beginning of a longer one.
// Unsigned arithmetic wraps by definition, and a negative length gives an empty record.
Bytes PatternRecord(int32_t length, uint32_t seed) {
  Bytes record(static_cast<size_t>(std::max(length, 0)));
  uint32_t x = seed * 2654435761u + 12345u;
  for (auto& b : record) {
    x = x * 1103515245u + 12345u;
    // Takes bits 16 to 23, because the low bits of such a generator repeat after short cycles.
    b = static_cast<uint8_t>(x >> 16);
  }
  return record;
}

int32_t PageLengthFor(int keyLength) { return PackedPageLength(MaxPageItems, keyLength); }

Bytes EncodeKeyHeader(const KeyFileHeader& header) {
  Bytes bytes(KeyHeaderLength, 0);
  StoreLe32(&bytes[KeyFreeHeadAt], header.FreeHead);
  StoreLe32(&bytes[KeyFreeCountAt], header.FreeCount);
  StoreLe32(&bytes[KeyAllocatedCountAt], header.AllocatedCount);
  StoreLe32(&bytes[KeyPageLengthAt], header.PageLength);
  StoreLe32(&bytes[KeyRootPageAt], header.RootPage);
  bytes[KeyAllowDuplicatesAt] = header.AllowDuplicates;
  bytes[KeyUnusedAt] = header.Unused;
  StoreLeU32(&bytes[KeyTrailerAt], header.KeyTrailer);
  return bytes;
}

// Sums the page lengths of the keys before `k`, which counts from 1. With lengths 1184 and 500,
// key 2 starts at 1184, and k = 3 gives the row length, 1684; a larger k throws from at().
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
  // Computed in 64 bits, as the product can exceed 32. With two keys of page length 1184, page 2
  // of key 2 lies at 2 * 2368 + 1184 = 5920.
  int64_t place = int64_t{pageNo} * RowLengthOf(keys) + ColumnOffsetOf(keys, k);
  if (place < 0) throw std::invalid_argument("PutPage: negative place");
  PutBytes(image, static_cast<size_t>(place), page);
}

Bytes PackIndexPage(int keyLength, int32_t leftChild, const std::vector<PageItem>& items,
                    int itemCount) {
  if (keyLength < 1 || keyLength > MaxKeyLength ||
      items.size() > static_cast<size_t>(MaxPageItems)) {
    throw std::invalid_argument("PackIndexPage: bad key length or too many items");
  }
  Bytes page(static_cast<size_t>(PageLengthFor(keyLength)), 0);
  // A count of 0 or more is written as given, even if it disagrees with the items packed; a
  // negative one stands for their real number.
  uint16_t count =
      static_cast<uint16_t>(itemCount >= 0 ? itemCount : static_cast<int>(items.size()));
  StoreLe16(&page[PageItemCountAt], count);
  StoreLe32(&page[PageLeftChildAt], leftChild);
  for (size_t i = 0; i < items.size(); ++i) {
    uint8_t* item =
        &page[static_cast<size_t>(PackedItemOffset(static_cast<int>(i) + 1, keyLength))];
    StoreLe32(item + ItemRecNoAt, items[i].RecNo);
    StoreLe32(item + ItemChildAt, items[i].Child);
    // A key longer than the slot is cut, or it would run into the next item. The length byte holds
    // the cut length, and a shorter key leaves zeros behind it.
    size_t n = std::min(items[i].Key.size(), static_cast<size_t>(keyLength));
    item[ItemKeyAt] = static_cast<uint8_t>(n);
    std::copy_n(items[i].Key.begin(), n, item + ItemKeyAt + 1);
  }
  return page;
}

}  // namespace testkit
