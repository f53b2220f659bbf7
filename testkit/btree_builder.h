// Valid B-trees for index files: from entries in key order, pages of a chosen number of
// items, page numbers, the root and the key header; several keys of different key lengths
// side by side in one index file. Tests may change the built pages (or the image's bytes)
// before writing, to make a damaged index.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "testkit/store_writer.h"

namespace testkit {

struct BTreeEntry {
  std::string Text;  // cut to the key length when packed
  int32_t RecNo = 0;
};

struct BTreeKeyPlan {
  int KeyLength = 10;  // 1 to 30
  bool AllowDuplicates = false;
  int ItemsPerPage = 4;             // the most items a page gets (1 to 62)
  std::vector<BTreeEntry> Entries;  // in the key's order (the builder does not sort)
  uint32_t KeyTrailer = 0;
};

struct BuiltPage {
  int32_t LeftChild = 0;
  std::vector<PageItem> Items;
};

struct BuiltKey {
  int KeyLength = 0;
  KeyFileHeader Header;          // PageLength, RootPage, AllocatedCount, AllowDuplicates set
  std::vector<BuiltPage> Pages;  // page n at position n - 1
  int Depth = 0;                 // levels from the root to the deepest leaf; 0 for no entries
};

// Builds the tree bottom-up: every page holds at most ItemsPerPage items, children before
// their parent in page numbering, so the root is the last page. No entries give RootPage 0.
// Throws std::invalid_argument for a key length or page size out of range.
BuiltKey BuildBTree(const BTreeKeyPlan& plan);

// The index-file image of the keys (key k = keys[k - 1]): row 0 with their headers, then
// every key's pages in its column, the file long enough for the last row of the longest key.
Bytes MakeBTreeIndex(const std::vector<BuiltKey>& keys);
void WriteBTreeIndex(const std::string& path, const std::vector<BuiltKey>& keys);

// A whole store for the keys: `basePath`.DAT with KeyCount keys and records 1..recordCount
// of patterned bytes, and `basePath`.IX from MakeBTreeIndex.
void WriteBTreeStore(const std::string& basePath, const std::vector<BuiltKey>& keys,
                     int32_t recordLength, int32_t recordCount);

// The headers of the keys, as ColumnOffsetOf and PutPage take them.
std::vector<KeyFileHeader> HeadersOf(const std::vector<BuiltKey>& keys);
// Byte position of page n of key k (1-based) in the image.
size_t PageOffsetOf(const std::vector<BuiltKey>& keys, int k, int32_t pageNo);

// Pages 1 to `pageCount` of 62 items each in which every link of page p (its LeftChild and
// each item's Child) names page p + 1, the last page a leaf: no page lies twice on one path,
// yet every subtree is the next page again, as only a damaged index has it. Item i (0 to 61)
// of page p is `item(p, i)`, whose Child is then set.
std::vector<BuiltPage> PagesLinkingOnlyToTheNext(int pageCount,
                                                 const std::function<PageItem(int, int)>& item);

}  // namespace testkit
