/*
 * Computes the data file that a correct sweep must leave, using the recipe and the file's bytes
 * and not the engine. SoundWalkOf flattens the tree of key 2 into one ordered list, or refuses the
 * tree. SweptDataFile then replays that list on a copy of the data file and counts on its record
 * numbers having been checked.
 */
#include "fuzz/walk_expectation.h"

#include <algorithm>
#include <string_view>

#include "engine/store/index_file_format.h"
#include "platform/base/little_endian.h"
#include "testkit/filelist.h"
#include "testkit/pattern_entry.h"
#include "testkit/sweep_outcome.h"

using namespace offsweep;

namespace fuzz {

namespace {

constexpr int MaxDepth = 8;
constexpr size_t KeptNameLength = 12;

struct TreeWalk {
  const StoreRecipe& Recipe;
  std::vector<bool> Visited;
  std::vector<RecipeItem> Order;

  bool Visit(int32_t page, int depth) {
    if (page == 0) return true;
    // A zero link returned above, so a page at depth 8 passes as long as its links are all 0.
    if (page < 1 || page > static_cast<int32_t>(Recipe.Pages.size()) || depth > MaxDepth) {
      return false;
    }
    // Refusing a second visit rejects shared pages and also ends loops.
    if (Visited[static_cast<size_t>(page)]) return false;
    Visited[static_cast<size_t>(page)] = true;
    const RecipePage& p = Recipe.Pages[static_cast<size_t>(page - 1)];
    if (p.CountTooLarge || p.Items.size() > static_cast<size_t>(MaxPageItems)) return false;
    if (!Visit(p.LeftChild, depth + 1)) return false;
    // Entries under LeftChild come before the first item, and those under an item's Child between
    // it and the next item.
    for (const RecipeItem& item : p.Items) {
      Order.push_back(item);
      if (!Visit(item.Child, depth + 1)) return false;
    }
    return true;
  }
};

// Strictly after, in the order of texts as unsigned bytes, then record numbers when the key
// allows equal texts.
bool ComesAfter(const RecipeItem& a, const RecipeItem& b, bool duplicates) {
  // Texts that differ only after byte 30 count as equal.
  std::string_view x(a.Text.data(), std::min<size_t>(a.Text.size(), 30));
  std::string_view y(b.Text.data(), std::min<size_t>(b.Text.size(), 30));
  if (x != y) return x > y;  // std::char_traits<char> compares as unsigned char
  return duplicates && a.RecNo > b.RecNo;
}

std::string_view NameIn(const Bytes& record) {
  return std::string_view(reinterpret_cast<const char*>(record.data()) + FileNameOffset + 1,
                          record[FileNameOffset]);
}

}  // namespace

std::optional<std::vector<RecipeItem>> SoundWalkOf(const StoreRecipe& recipe) {
  TreeWalk walk{recipe, std::vector<bool>(recipe.Pages.size() + 1, false), {}};
  if (!walk.Visit(recipe.RootPage, 1)) return std::nullopt;
  const auto records = static_cast<int32_t>(recipe.Records.size());
  for (size_t i = 0; i < walk.Order.size(); ++i) {
    const RecipeItem& item = walk.Order[i];
    if (item.RecNo < 1 || item.RecNo > records) return std::nullopt;
    // Without duplicates, two equal texts in a row make the tree unsound.
    if (i > 0 && !ComesAfter(item, walk.Order[i - 1], recipe.AllowDuplicates)) return std::nullopt;
  }
  return walk.Order;
}

Bytes SweptDataFile(const Bytes& data, const std::vector<RecipeItem>& walk) {
  Bytes swept = data;
  std::string previousName;  // the first 12 characters of the name read in the pass before
  uint16_t previousArea = 1;
  for (size_t pass = 0; pass < walk.size(); ++pass) {
    // Read from the copy, so a record listed twice is seen as its earlier pass left it.
    Bytes record = testkit::RecordAt(swept, walk[pass].RecNo);
    uint16_t area = LoadLe16(record.data() + AreaNumberOffset);
    bool areaWentDown = area < previousArea;
    std::string_view name = NameIn(record);
    // The whole name is compared with at most 12 kept characters, so a longer name always differs
    // and its record is rewritten.
    if (name != previousName) {
      // Moves only with a rewrite. With areas 1, 3, 2 and differing names, the third record is
      // still rewritten before the walk ends.
      previousArea = area;
      Bytes written = testkit::SweptRecord(record);
      std::copy(written.begin(), written.end(),
                swept.begin() +
                    static_cast<std::ptrdiff_t>(walk[pass].RecNo) * testkit::FileListRecordLength);
    }
    previousName = std::string(name.substr(0, KeptNameLength));
    // The first pass never ends the walk; a later one ends it after an entry whose area is
    // below the one before.
    if (pass > 0 && areaWentDown) break;
  }
  return swept;
}

}  // namespace fuzz
