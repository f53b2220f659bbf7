// A small file-list store described by a few bytes, so that a fuzzer's mutations change its
// shape rather than its checksums: up to 16 records, key 1 a sound tree over their names, key
// 2 either a dozen pages whose links are small page numbers (so shared, looping and missing
// links come up often) or the sound tree the host would build with up to three links changed,
// and optionally a save file of a few blocks. Every byte string is a recipe;
// bytes past the end read as zero.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/host_files.h"
#include "testkit/filelist.h"

namespace fuzz {

struct RecipeItem {
  int32_t RecNo = 0;
  int32_t Child = 0;
  std::string Text;
};

struct RecipePage {
  int32_t LeftChild = 0;
  std::vector<RecipeItem> Items;
  bool CountTooLarge = false;  // the page's ItemCount field says 63
};

struct StoreRecipe {
  std::vector<testkit::FileEntry> Records;  // record n at position n - 1
  bool AllowDuplicates = false;             // of key 2
  int32_t RootPage = 0;                     // of key 2
  std::vector<RecipePage> Pages;            // key 2's page n at position n - 1
  bool HasSaveFile = false;
  std::vector<Bytes> SaveBlocks;
  int AreaCount = 4;
};

StoreRecipe ReadRecipe(const uint8_t* data, size_t size);

// A FILEAREA.DAT of `areaCount` areas with the test kit's area names.
Bytes FileAreaFile(int areaCount);

// The four files of the recipe's store, laid out by the test kit's writers.
HostFiles BuildHostFiles(const StoreRecipe& recipe);

}  // namespace fuzz
