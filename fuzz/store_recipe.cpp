/*
 * Turns fuzzer bytes into a StoreRecipe, and a recipe into the contents of the host's files.
 * ReadRecipe draws on one ByteReader in a fixed order: flags, records, key 2's pages, then save
 * blocks, whose headers are derived from the records and pages already read. Modulo keeps most
 * values near the valid range, while a few high byte values select extreme numbers. BuildHostFiles
 * reads no input: it builds key 1 afresh and copies key 2's pages as they stand, changed links
 * included.
 */
#include "fuzz/store_recipe.h"

#include <algorithm>

#include "testkit/btree_builder.h"
#include "testkit/pattern_entry.h"
#include "testkit/savefile_writer.h"
#include "testkit/store_writer.h"

namespace fuzz {

namespace {

constexpr int MaxRecords = 16;
constexpr int MaxPages = 12;
constexpr int PageLinkRange = 16;  // links 0 to 15: 13 to 15 lie past the file
constexpr int MaxItems = 5;
constexpr int NameKeyLength = 12;
constexpr int AreaKeyLength = 30;

// Names that repeat, differ only in case, or are longer than the 12 characters a sweep keeps.
const char* const Names[] = {"PKZ204G.EXE",
                             "DOOM19S.ZIP",
                             "doom19s.zip",
                             "README.TXT",
                             "ANNUAL_REPORT_1993.TXT",
                             "A",
                             "ARJ241.EXE",
                             ""};

struct ByteReader {
  const uint8_t* Data;
  size_t Size;
  size_t At = 0;
  uint8_t Next() { return At < Size ? Data[At++] : 0; }
  // Reads four bytes, lowest first, so 01 02 00 00 gives 513. The bits are gathered unsigned
  // because the last byte reaches the sign bit; a top bit set there makes the result negative.
  int32_t Le32() {
    uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) value |= static_cast<uint32_t>(Next()) << shift;
    return static_cast<int32_t>(value);
  }
};

// The multiplicative inverse of an odd number modulo 2^32 (Newton's iteration).
uint32_t InverseModulo32(uint32_t odd) {
  // An odd number is its own inverse modulo 8, so the start is right in three bits and each round
  // doubles that: 6, 12, 24, 48. For 3 the first round gives -21, and 3 * -21 = -63 is 1 modulo
  // 64. An even number has no inverse.
  uint32_t x = odd;
  for (int i = 0; i < 5; ++i) x *= 2 - odd * x;
  return x;
}

// A record number: mostly one of the records or just past them, sometimes one whose position
// in the data file lies far away, wraps the 32-bit range or is negative.
int32_t ReadRecNo(ByteReader& in, int recordCount) {
  uint8_t b = in.Next();
  if (b < 0xF0) return 1 + b % (recordCount + 2);
  const uint32_t inverse = InverseModulo32(testkit::FileListRecordLength);
  switch (b & 7) {
    case 0:
      return 0;
    case 1:
      return -1;
    case 2:
      return 1836256;  // wraps to record 15 plus 403 bytes
    case 3:
      // Multiplied by the record length modulo 2^32, the inverse cancels out and leaves the length
      // plus 500, a position 500 bytes beyond the start of record 1. The next case lands 74 bytes
      // beyond the start of record 2 in the same way. Both need an odd record length.
      return static_cast<int32_t>(inverse * (testkit::FileListRecordLength + 500));
    case 4:
      return static_cast<int32_t>(inverse * (2 * testkit::FileListRecordLength + 74));
    case 5:
      return INT32_MAX;
    case 6:
      return 918000;
    default:
      return in.Le32();
  }
}

std::string ReadText(ByteReader& in) {
  uint8_t b = in.Next();
  // Short texts over eight letters make equal keys frequent. One byte gives both parts: 13 makes
  // two letters (1 + 13 % 3), each a D (13 >> 2 is 3).
  std::string text(1 + b % 3, static_cast<char>('A' + (b >> 2) % 8));
  if (b >= 0xF8) text.assign(31, 'Z');  // one byte longer than the key
  return text;
}

RecipePage ReadPage(ByteReader& in, int recordCount) {
  RecipePage page;
  uint8_t shape = in.Next();
  // The flag does not change the items read: 255 sets it and still gives 255 % 6 = 3 items.
  // BuildHostFiles later overwrites the stored count.
  page.CountTooLarge = shape >= 0xFC;
  int items = shape % (MaxItems + 1);
  page.LeftChild = in.Next() % PageLinkRange;
  for (int i = 0; i < items; ++i) {
    RecipeItem item;
    item.RecNo = ReadRecNo(in, recordCount);
    item.Child = in.Next() % PageLinkRange;
    item.Text = ReadText(in);
    page.Items.push_back(item);
  }
  return page;
}

// Key 2 as the host builds it: a sound tree over the records' area texts, `itemsPerPage` to
// a page.
void BuildAreaTree(StoreRecipe& recipe, int itemsPerPage) {
  testkit::BTreeKeyPlan plan;
  plan.KeyLength = AreaKeyLength;
  plan.AllowDuplicates = recipe.AllowDuplicates;
  plan.ItemsPerPage = itemsPerPage;
  for (const testkit::FileEntry& entry : recipe.Records) {
    plan.Entries.push_back({testkit::AreaKeyText(entry), entry.RecNo});
  }
  // Equal texts must be neighbours for std::unique below, which keeps the first of each run;
  // ordering them by record number makes that the lowest one. SoundWalkOf demands the same order
  // of a tree.
  std::sort(plan.Entries.begin(), plan.Entries.end(), [](const auto& a, const auto& b) {
    return a.Text != b.Text ? a.Text < b.Text : a.RecNo < b.RecNo;
  });
  if (!recipe.AllowDuplicates) {
    auto same = [](const auto& a, const auto& b) { return a.Text == b.Text; };
    plan.Entries.erase(std::unique(plan.Entries.begin(), plan.Entries.end(), same),
                       plan.Entries.end());
  }
  const testkit::BuiltKey built = testkit::BuildBTree(plan);
  recipe.RootPage = built.Header.RootPage;
  for (const testkit::BuiltPage& page : built.Pages) {
    RecipePage p;
    p.LeftChild = page.LeftChild;
    for (const testkit::PageItem& item : page.Items)
      p.Items.push_back({item.RecNo, item.Child, item.Key});
    recipe.Pages.push_back(p);
  }
}

// One change to a built tree: a page's left child or an item's child now names another page.
void EditLink(StoreRecipe& recipe, ByteReader& in) {
  if (recipe.Pages.empty()) return;
  RecipePage& page = recipe.Pages[in.Next() % recipe.Pages.size()];
  uint8_t which = in.Next();
  int32_t link = in.Next() % PageLinkRange;
  // A page has one link more than it has items, and 0 stands for the left child. With 3 items, a
  // byte of 6 gives 6 % 4 = 2, the child of the second item.
  if (page.Items.empty() || which % (page.Items.size() + 1) == 0) {
    page.LeftChild = link;
  } else {
    page.Items[which % (page.Items.size() + 1) - 1].Child = link;
  }
}

testkit::DataFileHeader DataHeaderOf(const StoreRecipe& recipe) {
  testkit::DataFileHeader header;
  header.AllocatedCount = static_cast<int32_t>(recipe.Records.size());
  header.RecordLength = testkit::FileListRecordLength;
  header.KeyCount = 2;
  return header;
}

testkit::KeyFileHeader AreaKeyHeaderOf(const StoreRecipe& recipe) {
  testkit::KeyFileHeader header;
  header.AllocatedCount = static_cast<int32_t>(recipe.Pages.size());
  header.PageLength = testkit::PageLengthFor(AreaKeyLength);
  header.RootPage = recipe.RootPage;
  header.AllowDuplicates = recipe.AllowDuplicates ? 1 : 0;
  return header;
}

// A save-file block made from a few bytes: a page image of either key, a header block of the
// data file or a key (a free-chain link now and then), an end block or a bad tag.
Bytes ReadSaveBlock(ByteReader& in, const StoreRecipe& recipe) {
  uint8_t kind = in.Next();
  // The low two bits choose the block and the bits above them its details, so one byte decides
  // both: 4 is a page image of key 2, 5 a header of key 1.
  switch (kind % 4) {
    case 0: {
      testkit::SavePageImage image;
      image.KeyNo = static_cast<uint16_t>(1 + (kind >> 2) % 2);
      image.KeyLength = image.KeyNo == 1 ? NameKeyLength : AreaKeyLength;
      uint8_t where = in.Next();
      image.PageNo = where < 0xF0 ? where % PageLinkRange : in.Le32();
      image.LeftChild = in.Next() % PageLinkRange;
      int items = 1 + in.Next() % 3;
      for (int i = 0; i < items; ++i) {
        testkit::PageItem item;
        item.RecNo = ReadRecNo(in, static_cast<int>(recipe.Records.size()));
        item.Child = in.Next() % PageLinkRange;
        item.Key = ReadText(in);
        image.Items.push_back(item);
      }
      return testkit::EncodePageImageBlock(image);
    }
    case 1: {
      uint16_t k = static_cast<uint16_t>((kind >> 2) % 3);
      int32_t link = (kind & 0x40) != 0 ? in.Next() % 4 : testkit::NoFreeLink;
      uint8_t edit = in.Next();
      if (k == 0) {
        testkit::DataFileHeader header = DataHeaderOf(recipe);
        header.FreeHead = edit < 0xF0 ? edit % (MaxRecords + 2) : in.Le32();
        header.AllocatedCount += in.Next() % 4;
        return testkit::EncodeDataHeaderBlock(header, link);
      }
      // Key 1 starts from key 2's header too; its page length is replaced, but it keeps key 2's
      // allocated count and duplicates setting. The root page is drawn anew for either key.
      testkit::KeyFileHeader header = AreaKeyHeaderOf(recipe);
      if (k == 1) header.PageLength = testkit::PageLengthFor(NameKeyLength);
      header.FreeHead = edit < 0xF0 ? edit % PageLinkRange : in.Le32();
      header.RootPage = in.Next() % PageLinkRange;
      return testkit::EncodeKeyHeaderBlock(k, header, link);
    }
    case 2:
      return testkit::EncodeEndBlock();
    default:
      return testkit::EncodeTag(static_cast<uint16_t>(kind >> 2 == 0 ? 0 : 63));
  }
}

}  // namespace

Bytes FileAreaFile(int areaCount) {
  std::vector<std::string> names = testkit::DefaultAreaNames(areaCount);
  Bytes file(static_cast<size_t>(areaCount) * testkit::FileAreaRecordLength, 0);
  for (int n = 0; n < areaCount; ++n) {
    const std::string& name = names[static_cast<size_t>(n)];
    size_t at = static_cast<size_t>(n) * testkit::FileAreaRecordLength;
    // A name is stored as a length byte followed by its characters, with the zero fill left behind
    // it, so it must fit the record less one byte.
    file[at] = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), file.begin() + static_cast<std::ptrdiff_t>(at + 1));
  }
  return file;
}

StoreRecipe ReadRecipe(const uint8_t* data, size_t size) {
  ByteReader in{data, size};
  StoreRecipe recipe;
  uint8_t flags = in.Next();
  recipe.AllowDuplicates = (flags & 1) != 0;
  recipe.HasSaveFile = (flags & 2) != 0;
  int recordCount = 1 + in.Next() % MaxRecords;
  for (int32_t n = 1; n <= recordCount; ++n) {
    // Two bytes describe a record, some bits serving twice. A name byte of 10 picks the third name
    // (10 % 8 = 2) and, through bit 3, the long description; a shape byte of 0x31 gives area 2
    // and, through bits 4 and 5, flags 0xFF40.
    uint8_t name = in.Next();
    uint8_t shape = in.Next();
    uint16_t area = static_cast<uint16_t>(1 + shape % recipe.AreaCount);
    uint16_t entryFlags = (shape & 0x10) != 0 ? 0x40 : 0;
    if ((shape & 0x20) != 0) entryFlags |= 0xFF00;
    std::string description((name >> 3) % 2 == 0 ? "A file" : std::string(60, 'd'));
    recipe.Records.push_back(
        testkit::MakeEntry(n, Names[name % std::size(Names)], area, entryFlags, description));
  }
  if ((flags & 4) != 0) {
    BuildAreaTree(recipe, 1 + in.Next() % MaxItems);
    int edits = in.Next() % 4;
    for (int e = 0; e < edits; ++e) EditLink(recipe, in);
  } else {
    int pageCount = 1 + in.Next() % MaxPages;
    // Root 0 makes an empty tree, and a root above pageCount names no page; both are kept as they
    // come.
    recipe.RootPage = in.Next() % PageLinkRange;
    for (int p = 0; p < pageCount; ++p) recipe.Pages.push_back(ReadPage(in, recordCount));
  }
  if (recipe.HasSaveFile) {
    int blocks = 1 + in.Next() % 4;
    for (int b = 0; b < blocks; ++b) recipe.SaveBlocks.push_back(ReadSaveBlock(in, recipe));
  }
  return recipe;
}

HostFiles BuildHostFiles(const StoreRecipe& recipe) {
  HostFiles files;
  Bytes data = testkit::MakeDataFile(DataHeaderOf(recipe));
  for (const testkit::FileEntry& entry : recipe.Records) {
    testkit::PutRecord(data, testkit::FileListRecordLength, entry.RecNo, entry.Record);
  }
  files.Data = std::move(data);

  testkit::BTreeKeyPlan names;
  names.KeyLength = NameKeyLength;
  names.AllowDuplicates = true;
  for (const testkit::FileEntry& entry : recipe.Records) {
    names.Entries.push_back({testkit::NameKeyText(entry), entry.RecNo});
  }
  std::sort(names.Entries.begin(), names.Entries.end(), [](const auto& a, const auto& b) {
    return a.Text != b.Text ? a.Text < b.Text : a.RecNo < b.RecNo;
  });
  testkit::BuiltKey areaKey;
  areaKey.KeyLength = AreaKeyLength;
  areaKey.Header = AreaKeyHeaderOf(recipe);
  for (const RecipePage& page : recipe.Pages) {
    testkit::BuiltPage built;
    built.LeftChild = page.LeftChild;
    for (const RecipeItem& item : page.Items)
      built.Items.push_back({item.RecNo, item.Child, item.Text});
    areaKey.Pages.push_back(built);
  }
  const std::vector<testkit::BuiltKey> keys = {testkit::BuildBTree(names), areaKey};
  Bytes index = testkit::MakeBTreeIndex(keys);
  for (size_t p = 0; p < recipe.Pages.size(); ++p) {
    if (!recipe.Pages[p].CountTooLarge) continue;
    // The count is overwritten in the finished index, so the page's items stay as they were laid
    // out. Position p holds page p + 1, and keys are numbered from 1.
    testkit::PutLe16(index, testkit::PageOffsetOf(keys, 2, static_cast<int32_t>(p + 1)), 63);
  }
  files.Index = std::move(index);

  if (recipe.HasSaveFile) files.Save = testkit::MakeSaveFile(recipe.SaveBlocks);
  files.AreaFile = FileAreaFile(recipe.AreaCount);
  return files;
}

}  // namespace fuzz
