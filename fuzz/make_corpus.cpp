// Writes the seed corpus of the fuzz targets into DIR/whole_run, DIR/replay and DIR/recipe:
// small stores of several shapes, each kind of save file, each kind of damaged index, and
// recipes for sound and damaged trees. Usage: offsweep-fuzz-corpus DIR (normally fuzz/corpus).
// The inputs of findings (finding-*) are kept in the same directories and not written here.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fuzz/host_files.h"
#include "fuzz/store_recipe.h"
#include "platform/base/little_endian.h"
#include "testkit/btree_builder.h"
#include "testkit/filelist.h"
#include "testkit/pattern_entry.h"
#include "testkit/savefile_writer.h"
#include "testkit/store_writer.h"
#include "testkit/test_environment.h"

using namespace offsweep;

namespace {

namespace fs = std::filesystem;
using fuzz::Bytes;
using fuzz::HostFiles;

// Short keys keep the seeds small: the sweep walks key 2 whatever its length.
constexpr int NameKeyLength = 2;
// Room for the five area digits and the first three characters of the name, as in 00001DOO.
constexpr int AreaKeyLength = 8;

// The keys stay beside the files because page positions in the index are computed from them.
// Keys[0] is key 1 and Keys[1] is key 2.
struct SmallStore {
  HostFiles Files;
  std::vector<testkit::BuiltKey> Keys;
};

std::string Cut(std::string text, int length) {
  if (text.size() > static_cast<size_t>(length)) text.resize(static_cast<size_t>(length));
  return text;
}

// Texts are cut to the key length before they are sorted, so entries that differ only past the cut
// become duplicates. At two characters DOOM19S.ZIP gives DO for records 2 and 3, which is why the
// plan has to allow duplicates.
testkit::BuiltKey KeyOver(const std::vector<testkit::FileEntry>& entries, int keyLength,
                          std::string (*text)(const testkit::FileEntry&), int itemsPerPage) {
  testkit::BTreeKeyPlan plan;
  plan.KeyLength = keyLength;
  plan.AllowDuplicates = true;
  plan.ItemsPerPage = itemsPerPage;
  for (const auto& entry : entries)
    plan.Entries.push_back({Cut(text(entry), keyLength), entry.RecNo});
  // Equal texts are put in record number order, which gives every pair of entries a fixed place
  // and each seed the same bytes on every run.
  std::sort(plan.Entries.begin(), plan.Entries.end(), [](const auto& a, const auto& b) {
    return a.Text != b.Text ? a.Text < b.Text : a.RecNo < b.RecNo;
  });
  return testkit::BuildBTree(plan);
}

// Entries with an off-line one, a repeated name and a name in other case; `count` of them.
std::vector<testkit::FileEntry> Entries(int count) {
  const char* const names[] = {"ARJ241.EXE",  "DOOM19S.ZIP", "DOOM19S.ZIP",
                               "doom19s.zip", "PKZ204G.EXE", "README.TXT"};
  std::vector<testkit::FileEntry> entries;
  for (int n = 1; n <= count; ++n) {
    // Two entries share an area: records 1 and 2 get area 1, records 3 and 4 area 2. Even record
    // numbers carry the off-line flag 0x40, and the names start again after the sixth.
    auto area = static_cast<uint16_t>(1 + (n - 1) / 2);
    uint16_t flags = n % 2 == 0 ? 0x40 : 0;
    entries.push_back(testkit::MakeEntry(n, names[(n - 1) % std::size(names)], area, flags));
  }
  return entries;
}

// Builds both keys from the entries as given, then the data file. `recordLength` changes only the
// data file and its header, so the index still describes the full entries.
SmallStore MakeStore(const std::vector<testkit::FileEntry>& entries, int itemsPerPage,
                     int32_t recordLength = testkit::FileListRecordLength) {
  SmallStore store;
  store.Keys = {KeyOver(entries, NameKeyLength, testkit::NameKeyText, itemsPerPage),
                KeyOver(entries, AreaKeyLength, testkit::AreaKeyText, itemsPerPage)};
  testkit::DataFileHeader header;
  header.AllocatedCount = static_cast<int32_t>(entries.size());
  header.RecordLength = recordLength;
  header.KeyCount = 2;
  Bytes data = testkit::MakeDataFile(header);
  for (const auto& entry : entries) {
    Bytes record = entry.Record;
    // A shorter length cuts the end off the record and a longer one fills it up with zeros, so
    // that the stored record matches the length in the header.
    record.resize(static_cast<size_t>(recordLength));
    testkit::PutRecord(data, recordLength, entry.RecNo, record);
  }
  store.Files.Data = data;
  store.Files.Index = testkit::MakeBTreeIndex(store.Keys);
  store.Files.AreaFile = fuzz::FileAreaFile(4);
  return store;
}

// Byte position of key 2's page `pageNo`.
size_t AreaPage(const SmallStore& store, int32_t pageNo) {
  return testkit::PageOffsetOf(store.Keys, 2, pageNo);
}

void Write(const fs::path& dir, const std::string& name, const Bytes& bytes) {
  fs::create_directories(dir);
  testkit::WriteHostFile((dir / name).string(), bytes);
}

// All the save file and damage seeds start from a copy of the one sound store, so each differs
// from it in a single respect and the copies don't affect each other.
void WriteWholeRunSeeds(const fs::path& dir) {
  const auto entries = Entries(3);
  const SmallStore sound = MakeStore(entries, 2);
  auto put = [&](const std::string& name, const HostFiles& files) {
    Write(dir, name, fuzz::JoinHostFiles(files));
  };
  put("sound-two-per-page", sound.Files);
  put("sound-one-per-page", MakeStore(entries, 1).Files);
  put("sound-one-leaf", MakeStore(Entries(6), 62).Files);
  put("no-entries", MakeStore({}, 2).Files);
  put("records-of-100-bytes", MakeStore(entries, 2, 100).Files);
  HostFiles noArea = sound.Files;
  noArea.AreaFile.reset();
  put("no-file-area", noArea);
  HostFiles noIndex = sound.Files;
  noIndex.Index.reset();
  put("no-index", noIndex);

  // Save files over the sound store.
  const int32_t root = sound.Keys[1].Header.RootPage;
  testkit::SavePageImage image;
  image.KeyNo = 2;
  image.KeyLength = AreaKeyLength;
  image.PageNo = root;
  // The item is the key of record 2: area 00001 and then DOO, cut to the eight characters of
  // AreaKeyLength. The block replaces the root page of key 2.
  image.Items = {{2, 0, "00001DOO"}};
  auto withSave = [&](const std::string& name, const std::vector<Bytes>& blocks) {
    HostFiles files = sound.Files;
    files.Save = testkit::MakeSaveFile(blocks);
    put(name, files);
  };
  withSave("save-page-image", {testkit::EncodePageImageBlock(image), testkit::EncodeEndBlock()});
  testkit::DataFileHeader dataHeader;
  dataHeader.AllocatedCount = 3;
  dataHeader.RecordLength = testkit::FileListRecordLength;
  dataHeader.KeyCount = 2;
  withSave("save-data-header-with-link",
           {testkit::EncodeDataHeaderBlock(dataHeader, 0), testkit::EncodeEndBlock()});
  // The unknown tag stands where the end block would be, so this save file has no proper end.
  withSave("save-bad-tag", {testkit::EncodePageImageBlock(image), testkit::EncodeTag(63)});

  // Damaged indexes, each on the first leaf of key 2.
  int32_t leaf = root;
  Bytes index = *sound.Files.Index;
  // A page starts with a 16-bit item count, followed at offset 2 by its 32-bit left child.
  // Following that link until it is 0 leads to the first leaf. The bytes read here are the
  // undamaged ones, so the loop ends.
  while (LoadLe32(index.data() + AreaPage(sound, leaf) + 2) != 0) {
    leaf = LoadLe32(index.data() + AreaPage(sound, leaf) + 2);
  }
  // Damages a copy of the sound files, so `index` and `sound` keep their bytes for the next seed.
  // The index must be present, as it is dereferenced unchecked.
  auto damaged = [&](const std::string& name, const std::function<void(Bytes&)>& damage) {
    HostFiles files = sound.Files;
    damage(*files.Index);
    put(name, files);
  };
  const size_t leafAt = AreaPage(sound, leaf);
  const size_t rootAt = AreaPage(sound, root);
  // Start of key 2's header within the index; its root page number lies 16 bytes further on.
  const size_t rootHeader =
      static_cast<size_t>(testkit::ColumnOffsetOf(testkit::HeadersOf(sound.Keys), 2));
  damaged("damaged-item-count-63", [&](Bytes& ix) { testkit::PutLe16(ix, leafAt, 63); });
  // Items begin 6 bytes into the page, and the key length byte comes 8 bytes into an item. The
  // value 31 is put where the keys are at most 8 characters long.
  damaged("damaged-key-length-byte", [&](Bytes& ix) { ix[leafAt + 6 + 8] = 31; });
  // The leaf names itself as its left child, so a descent that only follows left links would never
  // reach a 0.
  damaged("damaged-self-link", [&](Bytes& ix) { testkit::PutLe32(ix, leafAt + 2, leaf); });
  damaged("damaged-child-past-end", [&](Bytes& ix) { testkit::PutLe32(ix, rootAt + 2, 100000); });
  damaged("damaged-root-past-end", [&](Bytes& ix) { testkit::PutLe32(ix, rootHeader + 16, 5000); });
  // Both the count and the left child are cleared: a root that exists but leads nowhere, unlike
  // the empty store of no-entries.
  damaged("damaged-root-without-items", [&](Bytes& ix) {
    testkit::PutLe16(ix, rootAt, 0);
    testkit::PutLe32(ix, rootAt + 2, 0);
  });
  damaged("damaged-negative-link", [&](Bytes& ix) { testkit::PutLe32(ix, rootAt + 2, -3); });
}

// These seeds are save files alone, with no store beside them. The blocks are encoded once and
// then combined, so a seed's list of blocks shows what it holds and in which order.
void WriteReplaySeeds(const fs::path& dir) {
  auto item = [](int32_t recNo, const char* key) { return testkit::PageItem{recNo, 0, key}; };
  testkit::SavePageImage nameImage;
  nameImage.KeyNo = 1;
  nameImage.KeyLength = 12;
  nameImage.PageNo = 1;
  nameImage.Items = {item(3, "ARJ241.EXE"), item(7, "DOOM19S.ZIP")};
  testkit::SavePageImage areaImage;
  areaImage.KeyNo = 2;
  areaImage.KeyLength = 30;
  areaImage.PageNo = 2;
  areaImage.LeftChild = 1;
  areaImage.Items = {item(5, "00002PKZ204G.EXE")};
  const Bytes name = testkit::EncodePageImageBlock(nameImage);
  const Bytes area = testkit::EncodePageImageBlock(areaImage);
  const Bytes end = testkit::EncodeEndBlock();
  testkit::DataFileHeader dataHeader;
  dataHeader.AllocatedCount = 12;
  dataHeader.RecordLength = testkit::FileListRecordLength;
  dataHeader.KeyCount = 2;
  testkit::KeyFileHeader keyHeader;
  keyHeader.AllocatedCount = 5;
  keyHeader.PageLength = testkit::PageLengthFor(30);
  keyHeader.RootPage = 5;
  keyHeader.AllowDuplicates = 1;
  // Copied once the name image is complete, so it differs from a valid block only in its key
  // number: 3, where the data header above counts two keys.
  testkit::SavePageImage wrongKey = nameImage;
  wrongKey.KeyNo = 3;

  Write(dir, "empty", testkit::MakeSaveFile({}));
  Write(dir, "closed", testkit::MakeClosedSaveFile(2));
  Write(dir, "end-only", testkit::MakeSaveFile({end}));
  Write(dir, "page-images", testkit::MakeSaveFile({name, area, end}));
  // The second image of page 2 is identical to the first, so the page comes up twice in one
  // replay.
  Write(dir, "same-page-twice", testkit::MakeSaveFile({area, area, end}));
  Write(dir, "cut-short", testkit::CutShort(testkit::MakeSaveFile({name, area, end}), 40));
  Write(dir, "data-header",
        testkit::MakeSaveFile({testkit::EncodeDataHeaderBlock(dataHeader), end}));
  Write(dir, "data-header-with-link",
        testkit::MakeSaveFile({testkit::EncodeDataHeaderBlock(dataHeader, 0), end}));
  Write(dir, "key-header-with-link",
        testkit::MakeSaveFile({testkit::EncodeKeyHeaderBlock(2, keyHeader, 3), name, end}));
  // Here the file stops at the bad tag; in the next seed an end block still follows it.
  Write(dir, "bad-tag-0", testkit::MakeSaveFile({name, testkit::EncodeTag(0)}));
  Write(dir, "bad-tag-63", testkit::MakeSaveFile({name, testkit::EncodeTag(63), end}));
  Write(dir, "key-the-store-lacks",
        testkit::MakeSaveFile({testkit::EncodePageImageBlock(wrongKey), end}));
}

// Recipes (store_recipe.h): flags, record count, two bytes per record, page count, root page,
// then per page its shape, left child and three bytes per item.
void WriteRecipeSeeds(const fs::path& dir) {
  // The count byte is one less than the number of records, so 2 means three. In the second byte of
  // a pair, 0x10 marks the record off line.
  const Bytes records = {2, 0, 0, 1, 0x11, 3, 0x12};  // three records; 2 and 3 off line
  // Puts flags of 0 and the three shared records before the pages. Seeds that need other flags or
  // records build their bytes themselves and call Write.
  auto recipe = [&](const std::string& name, Bytes pages, Bytes tail = {}) {
    Bytes bytes = {0};
    bytes.insert(bytes.end(), records.begin(), records.end());
    bytes.insert(bytes.end(), pages.begin(), pages.end());
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    Write(dir, name, bytes);
  };
  // Root 1 (left 2, item B/2 with child 3); page 2 leaf A/1; page 3 leaf C/3.
  recipe("sound-three-pages", {2, 1, 1, 2, 1, 3, 4, 1, 0, 0, 0, 0, 1, 0, 2, 0, 8});
  // Page count byte 0 is one page and 1 is the root. The page has three items and no left child;
  // its items name records 1, 2 and 3 by the bytes 0, 1 and 2, with rising text bytes 0, 4 and 8.
  recipe("sound-one-leaf", {0, 1, 3, 0, 0, 0, 0, 1, 0, 4, 2, 0, 8});
  recipe("shared-children", {2, 1, 2, 2, 2, 1, 2, 8, 2, 2, 12, 1, 2, 0, 0, 0, 0, 0, 0});
  // Two pages of one item each: page 1 has page 2 as its left child, and page 2 has page 1, so the
  // links lead back to the root.
  recipe("loop", {1, 1, 1, 2, 0, 0, 0, 1, 1, 1, 0, 4});
  // Text byte 8 comes before 4 in the same page, so the items are out of order.
  recipe("unordered-texts", {0, 1, 2, 0, 0, 0, 8, 1, 0, 4});
  recipe("record-past-the-end", {0, 1, 1, 0, 9, 0, 0});
  recipe("wrapping-record-number", {0, 1, 1, 0, 0xF2, 0, 0});
  // Record numbers whose positions wrap to record 1 plus 500 bytes and record 2 plus 74; all
  // three records off line, so that a wrapped window gets written.
  Write(dir, "wrapped-record-position",
        {0, 2, 0, 0x10, 1, 0x11, 3, 0x12, 0, 1, 2, 0, 0xF3, 0, 0, 0xF4, 0, 4});
  // Eight pages of five items whose every link names the next page: without the walk's
  // order check, 6^7 visits of the last page.
  Bytes chain = {1, 2, 0, 0x10, 1, 0x10, 3, 0x10, 7, 1};
  for (uint8_t page = 1; page <= 8; ++page) {
    // Page 8 gets link 0 and becomes the leaf that ends the chain. Every other page names its
    // successor six times, once as left child and once in each of five items, which is where the 6
    // in 6^7 comes from.
    const uint8_t next = page < 8 ? static_cast<uint8_t>(page + 1) : 0;
    chain.insert(chain.end(), {5, next});
    for (uint8_t i = 0; i < 5; ++i)
      chain.insert(chain.end(), {static_cast<uint8_t>(i % 3), next, static_cast<uint8_t>(4 * i)});
  }
  Write(dir, "links-shared-down-eight-levels", chain);
  // Sound trees built over sixteen records, one to five items a page, with and without equal
  // texts; one with a link changed.
  Bytes records16 = {15};
  // Count byte 15 stands for sixteen records. Multiplying by 7 spreads the second bytes, so the
  // 0x10 bit is set in some records and clear in others.
  for (uint8_t n = 0; n < 16; ++n)
    records16.insert(records16.end(), {n, static_cast<uint8_t>(n * 7)});
  for (int perPage : {0, 1, 4}) {
    for (int duplicates : {0, 1}) {
      // Flag 4 has the tree built from the records instead of listed page by page, and flag 1
      // allows equal texts. The page size byte is again one less than the number, hence perPage +
      // 1 in the name.
      Bytes built = {static_cast<uint8_t>(4 | duplicates)};
      built.insert(built.end(), records16.begin(), records16.end());
      built.insert(built.end(), {static_cast<uint8_t>(perPage), 0});
      Write(dir,
            "built-tree-" + std::to_string(perPage + 1) + "-a-page" +
                (duplicates ? "-duplicates" : ""),
            built);
    }
  }
  Bytes edited = {4};
  edited.insert(edited.end(), records16.begin(), records16.end());
  // Two items a page as in built-tree-2-a-page, but with a 1 and three more bytes where that seed
  // ends in 0: the link change.
  edited.insert(edited.end(), {1, 1, 0, 1, 3});
  Write(dir, "built-tree-link-changed", edited);
  // Flag 0x02 announces the save file blocks at the end. Records and pages are those of
  // sound-three-pages, so the blocks are the only difference.
  Bytes saved = {0x02};
  saved.insert(saved.end(), records.begin(), records.end());
  const Bytes pages = {2, 1, 1, 2, 1, 3, 4, 1, 0, 0, 0, 0, 1, 0, 2, 0, 8};
  saved.insert(saved.end(), pages.begin(), pages.end());
  const Bytes blocks = {3, 0, 1, 0, 1, 1, 0, 0, 4, 0x41, 1, 2, 2};
  saved.insert(saved.end(), blocks.begin(), blocks.end());
  Write(dir, "save-file-blocks", saved);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: offsweep-fuzz-corpus DIR\n");
    return 2;
  }
  const fs::path dir(argv[1]);
  WriteWholeRunSeeds(dir / "whole_run");
  WriteReplaySeeds(dir / "replay");
  WriteRecipeSeeds(dir / "recipe");
  return 0;
}
