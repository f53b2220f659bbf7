// What a sweep of a recipe's store must leave, worked out from the recipe alone: the entries
// of key 2 in tree order when its pages form a sound tree, and the data file after the sweep's
// rules have been applied to them one by one.
#pragma once

#include <optional>
#include <vector>

#include "fuzz/host_files.h"
#include "fuzz/store_recipe.h"

namespace fuzz {

// Key 2's entries in order, or nullopt when its pages are not a sound tree: a page linked
// twice or past the last page, deeper than eight levels, an item count above 62, entries out
// of the key's order, or a record number that names no record.
std::optional<std::vector<RecipeItem>> SoundWalkOf(const StoreRecipe& recipe);

// The data file after a sweep over `walk`.
Bytes SweptDataFile(const Bytes& data, const std::vector<RecipeItem>& walk);

}  // namespace fuzz
