// The index file's layout. Key k's column starts at its ColumnOffset with the key's 26-byte
// header; its page n lies at n * RowLength + ColumnOffset. A page is its item count, its
// left child and the items, packed at a stride of the key length L + 9, so that a page of
// key length L is 6 + 62 * (L + 9) bytes long.
#pragma once

#include <cstdint>

namespace offsweep {

constexpr int32_t KeyHeaderLength = 26;
// Key header fields, little-endian 32-bit unless said otherwise.
constexpr int KeyFreeHeadAt = 0;
constexpr int KeyFreeCountAt = 4;
constexpr int KeyAllocatedCountAt = 8;
constexpr int KeyPageLengthAt = 12;
constexpr int KeyRootPageAt = 16;
constexpr int KeyAllowDuplicatesAt = 20;  // one byte; the byte after it is written as 0
constexpr int KeyUnusedAt = 21;
constexpr int KeyTrailerAt = 22;  // unsigned

// A page: item count (16 bits) at 0, left child at 2, items from PageHeadLength on.
constexpr int PageItemCountAt = 0;
constexpr int PageLeftChildAt = 2;
constexpr int PageHeadLength = 6;
constexpr int MaxPageItems = 62;
constexpr int MaxKeyLength = 30;
// An item: record number at 0, right child at 4, then the key as a length byte and L
// characters.
constexpr int ItemRecNoAt = 0;
constexpr int ItemChildAt = 4;
constexpr int ItemKeyAt = 8;
constexpr int ItemOverhead = 9;

// Where item i (from 1) of a packed page begins, and how long a packed page of `itemCount`
// items is.
inline int PackedItemOffset(int i, int keyLength) {
  return PageHeadLength + (i - 1) * (keyLength + ItemOverhead);
}
inline int32_t PackedPageLength(int32_t itemCount, int32_t keyLength) {
  return PageHeadLength + itemCount * (keyLength + ItemOverhead);
}

}  // namespace offsweep
