// Fuzz target: the whole program on a store built from a recipe (store_recipe.h). Besides the
// rules every sweep keeps, a store whose key 2 is a sound tree must come out exactly as the
// sweep's rules, applied to the tree's entries in order, make it.
#include <cstddef>
#include <cstdint>

#include "fuzz/program_host.h"
#include "fuzz/store_recipe.h"
#include "fuzz/walk_expectation.h"

using namespace offsweep;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::StoreRecipe recipe = fuzz::ReadRecipe(data, size);
  const fuzz::HostFiles before = fuzz::BuildHostFiles(recipe);
  const fuzz::ProgramOutcome outcome = fuzz::RunProgramOn(before);
  fuzz::CheckSweepRules(before, outcome);
  if (recipe.HasSaveFile) return 0;
  if (const auto walk = fuzz::SoundWalkOf(recipe)) {
    if (*outcome.After.Data != fuzz::SweptDataFile(*before.Data, *walk)) {
      fuzz::ReportFinding("the sweep of a sound tree of " + std::to_string(walk->size()) +
                          " entries left another data file than its entries in order give");
    }
  }
  return 0;
}
