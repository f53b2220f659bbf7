// Writers that lay out a store's files byte for byte for tests, benchmarks and the demo: a
// data file (header fields given explicitly, odd values included, then records by number)
// and an index file (row 0 with every key's 26-byte header, pages at their rows and
// columns), plus the packed layout of an index page. The engine never creates stores; these
// are the only writers of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

using Bytes = std::vector<uint8_t>;

// Little-endian puts into an image, growing it with zero bytes as far as needed.
void PutBytes(Bytes& image, size_t offset, const Bytes& bytes);
void PutLe16(Bytes& image, size_t offset, uint16_t value);
void PutLe32(Bytes& image, size_t offset, int32_t value);

// ---- Data file -------------------------------------------------------------------------
struct DataFileHeader {
  int32_t FreeHead = 0;
  int32_t FreeCount = 0;
  int32_t AllocatedCount = 0;
  int32_t RecordLength = 0;
  int32_t KeyCount = 0;  // written as 4 bytes; the engine reads only the low byte
  uint8_t IndexInvalid = 0;
};

// The 21 header bytes.
Bytes EncodeDataHeader(const DataFileHeader& header);

// A data-file image: the header at offset 0, slot 0 padded with zeros to RecordLength (when
// that is above 21).
Bytes MakeDataFile(const DataFileHeader& header);
// Places `record` at n * recordLength (the image grows with zeros as needed).
void PutRecord(Bytes& image, int32_t recordLength, int32_t n, const Bytes& record);
// A record of `length` bytes whose content depends on `seed` (so that records differ).
Bytes PatternRecord(int32_t length, uint32_t seed);

// ---- Index file ------------------------------------------------------------------------
// The page length of a key of length L: 6 + 62 * (L + 9).
int32_t PageLengthFor(int keyLength);

struct KeyFileHeader {
  int32_t FreeHead = 0;
  int32_t FreeCount = 0;
  int32_t AllocatedCount = 0;
  int32_t PageLength = 0;
  int32_t RootPage = 0;
  uint8_t AllowDuplicates = 0;
  uint8_t Unused = 0;  // byte 21
  uint32_t KeyTrailer = 0;
};

// The 26 header bytes.
Bytes EncodeKeyHeader(const KeyFileHeader& header);

// Column of key k (1-based) in every row, and the row length, from the keys' page lengths.
int32_t ColumnOffsetOf(const std::vector<KeyFileHeader>& keys, int k);
int32_t RowLengthOf(const std::vector<KeyFileHeader>& keys);

// An index-file image of row 0: every key's header in its column, the file ending with the
// last header (pages placed by PutPage extend it).
Bytes MakeIndexFile(const std::vector<KeyFileHeader>& keys);
// Places `page` (raw bytes, usually from PackIndexPage) at page n of key k: byte
// n * RowLength + ColumnOffset(k).
void PutPage(Bytes& image, const std::vector<KeyFileHeader>& keys, int k, int32_t pageNo,
             const Bytes& page);

// ---- Index page ------------------------------------------------------------------------
struct PageItem {
  int32_t RecNo = 0;
  int32_t Child = 0;
  std::string Key;  // cut to the key length
};

// A page in the file's packed layout, PageLengthFor(keyLength) bytes long: ItemCount (the
// number of items unless `itemCount` >= 0 gives another), LeftChild, then each item's RecNo,
// Child, length byte and text at stride keyLength + 9; the rest zero.
Bytes PackIndexPage(int keyLength, int32_t leftChild, const std::vector<PageItem>& items,
                    int itemCount = -1);

}  // namespace testkit
