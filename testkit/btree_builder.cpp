/*
 * Lays out B-trees in memory and writes them as index images or whole stores. A recursive builder
 * splits a sorted range of entries among child subtrees and adds each finished page to the key,
 * whose header is filled in once the pages are counted. The image then gives each key a column of
 * its own, with one page to a row. Pages link by number, so a page changed before packing goes
 * into the image as it stands.
 */
#include "testkit/btree_builder.h"

#include <algorithm>
#include <stdexcept>

#include "engine/store/index_file_format.h"
#include "testkit/test_environment.h"

using namespace offsweep;

namespace testkit {

namespace {

// The most entries a tree of `depth` levels holds with `n` items a page: (n + 1)^depth - 1.
int64_t Capacity(int n, int depth) {
  // With 4 items a page and 2 levels this comes to 5 * 5 - 1 = 24.
  int64_t total = 1;
  for (int d = 0; d < depth; ++d) {
    total *= n + 1;
    // Stopping past 2^40 keeps the product well inside 64 bits; the result may then be too low,
    // but it is still above any count below 2^40.
    if (total > (int64_t{1} << 40)) break;
  }
  return total - 1;
}

// Needs n of at least 1: with 0 the capacity stays 0 and the loop would not end. With n = 4, 4
// entries fit one level and 5 need two.
int MinimalDepth(int n, int64_t count) {
  int depth = 1;
  while (Capacity(n, depth) < count) ++depth;
  return depth;
}

struct TreeBuilder {
  const BTreeKeyPlan& Plan;
  BuiltKey& Key;

  PageItem ItemOf(size_t index) const {
    PageItem item;
    item.RecNo = Plan.Entries[index].RecNo;
    item.Key = Plan.Entries[index].Text;
    return item;
  }

  int32_t AddPage(BuiltPage page) {
    Key.Pages.push_back(std::move(page));
    // The size is taken after the push, so numbers start at 1 and 0 is free to mean no child.
    return static_cast<int32_t>(Key.Pages.size());
  }

  // The subtree of entries [begin, end); its page number (0 for no entries). Each subtree
  // takes the fewest levels that hold its entries, spread evenly over its children.
  int32_t Build(size_t begin, size_t end, int level) {
    if (begin == end) return 0;
    int n = Plan.ItemsPerPage;
    auto count = static_cast<int64_t>(end - begin);
    int depth = MinimalDepth(n, count);
    // The root is level 1, so a subtree at level 2 that needs 2 levels reaches level 3.
    if (level + depth - 1 > Key.Depth) Key.Depth = level + depth - 1;
    BuiltPage page;
    if (depth == 1) {
      for (size_t i = begin; i < end; ++i) page.Items.push_back(ItemOf(i));
      return AddPage(std::move(page));
    }
    int64_t childCapacity = Capacity(n, depth - 1);
    // Rounds (count + 1) / (childCapacity + 1) up, since each child but the last is followed by a
    // separator kept in this page. With 4 items a page and 30 entries, childCapacity is 24, which
    // gives 55 / 25 = 2 children, 1 separator and 29 entries below, split 15 and 14.
    int64_t children = (count + 1 + childCapacity) / (childCapacity + 1);
    int64_t below = count - (children - 1);
    int64_t base = below / children;
    int64_t extra = below % children;
    size_t at = begin;
    std::vector<int32_t> links;
    std::vector<size_t> separators;
    for (int64_t c = 0; c < children; ++c) {
      auto size = static_cast<size_t>(base + (c < extra ? 1 : 0));
      links.push_back(Build(at, at + size, level + 1));
      at += size;
      // The entry between two children stays in this page; in the example that is entry 15,
      // between [0, 15) and [16, 30).
      if (c + 1 < children) separators.push_back(at++);
    }
    page.LeftChild = links[0];
    for (size_t i = 0; i < separators.size(); ++i) {
      PageItem item = ItemOf(separators[i]);
      // Link i + 1 leads to the entries after separator i; those before the first separator hang
      // from LeftChild.
      item.Child = links[i + 1];
      page.Items.push_back(item);
    }
    return AddPage(std::move(page));
  }
};

}  // namespace

BuiltKey BuildBTree(const BTreeKeyPlan& plan) {
  if (plan.KeyLength < 1 || plan.KeyLength > MaxKeyLength) {
    throw std::invalid_argument("BuildBTree: key length outside 1..30");
  }
  if (plan.ItemsPerPage < 1 || plan.ItemsPerPage > MaxPageItems) {
    throw std::invalid_argument("BuildBTree: items per page outside 1..62");
  }
  BuiltKey key;
  key.KeyLength = plan.KeyLength;
  key.Pages.reserve(plan.Entries.size() / static_cast<size_t>(plan.ItemsPerPage) + 1);
  TreeBuilder builder{plan, key};
  int32_t root = builder.Build(0, plan.Entries.size(), 1);
  key.Header.PageLength = PageLengthFor(plan.KeyLength);
  key.Header.RootPage = root;
  key.Header.AllocatedCount = static_cast<int32_t>(key.Pages.size());
  key.Header.AllowDuplicates = plan.AllowDuplicates ? 1 : 0;
  key.Header.KeyTrailer = plan.KeyTrailer;
  return key;
}

std::vector<KeyFileHeader> HeadersOf(const std::vector<BuiltKey>& keys) {
  std::vector<KeyFileHeader> headers;
  for (const BuiltKey& key : keys) headers.push_back(key.Header);
  return headers;
}

size_t PageOffsetOf(const std::vector<BuiltKey>& keys, int k, int32_t pageNo) {
  std::vector<KeyFileHeader> headers = HeadersOf(keys);
  return static_cast<size_t>(pageNo) * static_cast<size_t>(RowLengthOf(headers)) +
         static_cast<size_t>(ColumnOffsetOf(headers, k));
}

Bytes MakeBTreeIndex(const std::vector<BuiltKey>& keys) {
  std::vector<KeyFileHeader> headers = HeadersOf(keys);
  Bytes image = MakeIndexFile(headers);
  size_t rows = 1;
  // One row for the headers and one for each page of the longest key: keys of 3 and 5 pages give 6
  // rows, and the places the shorter key does not use stay zero.
  for (const BuiltKey& key : keys) rows = std::max(rows, key.Pages.size() + 1);
  image.reserve(rows * static_cast<size_t>(RowLengthOf(headers)));
  image.resize(rows * static_cast<size_t>(RowLengthOf(headers)), 0);
  for (size_t k = 0; k < keys.size(); ++k) {
    const BuiltKey& key = keys[k];
    for (size_t p = 0; p < key.Pages.size(); ++p) {
      const BuiltPage& page = key.Pages[p];
      PutPage(image, headers, static_cast<int>(k + 1), static_cast<int32_t>(p + 1),
              PackIndexPage(key.KeyLength, page.LeftChild, page.Items));
    }
  }
  return image;
}

void WriteBTreeIndex(const std::string& path, const std::vector<BuiltKey>& keys) {
  WriteHostFile(path, MakeBTreeIndex(keys));
}

void WriteBTreeStore(const std::string& basePath, const std::vector<BuiltKey>& keys,
                     int32_t recordLength, int32_t recordCount) {
  DataFileHeader header;
  header.AllocatedCount = recordCount;
  header.RecordLength = recordLength;
  header.KeyCount = static_cast<int32_t>(keys.size());
  Bytes data = MakeDataFile(header);
  for (int32_t n = 1; n <= recordCount; ++n) {
    PutRecord(data, recordLength, n, PatternRecord(recordLength, static_cast<uint32_t>(n)));
  }
  WriteHostFile(basePath + ".DAT", data);
  WriteBTreeIndex(basePath + ".IX", keys);
}

std::vector<BuiltPage> PagesLinkingOnlyToTheNext(int pageCount,
                                                 const std::function<PageItem(int, int)>& item) {
  std::vector<BuiltPage> pages(static_cast<size_t>(pageCount));
  for (int p = 1; p <= pageCount; ++p) {
    BuiltPage& page = pages[static_cast<size_t>(p - 1)];
    // 0 ends the chain at the last page.
    const int32_t next = p < pageCount ? p + 1 : 0;
    page.LeftChild = next;
    for (int i = 0; i < MaxPageItems; ++i) {
      page.Items.push_back(item(p, i));
      page.Items.back().Child = next;
    }
  }
  return pages;
}

}  // namespace testkit
