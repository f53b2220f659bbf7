// The verifier's check of the keys' headers: each read at its column of row 0, its page length
// checked as the open checks it, its counts against each other and against the index file's
// size, its free chain of pages; then the walk of its tree.
#include <algorithm>
#include <string>

#include "engine/engine_state.h"
#include "engine/result_meaning.h"
#include "engine/store/index_file_format.h"
#include "engine/store/store.h"
#include "engine/verifier/free_chain.h"
#include "engine/verifier/verify_context.h"

namespace offsweep {

namespace {

using std::to_string;

}  // namespace

// Page n of a key ends at n * RowLength + ColumnOffset + PageLength, row 0 being taken by the
// headers. With an IndexSize of 10000, ColumnOffset 2000, PageLength 1000 and RowLength 3000, room
// is 7000 and the result 2: page 2 ends at 9000, page 3 would end at 12000.
int32_t PagesPresent(const VerifyContext& c, int k) {
  const KeyDescriptor& key = *c.Table[k];
  const int64_t room = int64_t{c.IndexSize} - key.ColumnOffset - key.PageLength;
  // Also catches a negative room, when the file ends inside row 0.
  if (room < c.Store.RowLength) return 0;
  return static_cast<int32_t>(room / c.Store.RowLength);
}

// A key's column starts where the page lengths of the keys before it add up to, so one unusable
// header hides the place of all later ones and ends the loop. The caller must have checked
// KeyCount against MaxKeys, because c.Table goes no further.
void VerifyKeyHeaders(VerifyContext& c) {
  VerifyReport& r = *c.Report;
  // Every key gets an entry at once; Checked stays false in those that VerifyKey does not get to.
  r.Keys.assign(static_cast<size_t>(r.KeyCount), KeyShape());
  c.Store.RowLength = 0;
  for (int k = 1; k <= r.KeyCount; ++k) {
    KeyDescriptor& key = *c.Table[k];
    key.ColumnOffset = c.Store.RowLength;
    if (int64_t{key.ColumnOffset} + KeyHeaderLength > c.IndexSize) {
      Found(c, VerifyLevel::Problem, IndexPlace(k),
            "the index file ends before this key's header at byte " + to_string(key.ColumnOffset) +
                " (the store does not open)");
      break;
    }
    if (!ReadKeyHeader(c.Store, k)) {
      Found(c, VerifyLevel::Problem, IndexPlace(k),
            "the key's header cannot be read: " + ResultMeaning(Outcome.LastResult));
      break;
    }
    const uint8_t keyLength = KeyLengthFromPageLength(key.PageLength);
    if (keyLength == 0) {
      Found(c, VerifyLevel::Problem, IndexPlace(k),
            "PageLength " + to_string(key.PageLength) +
                " fits no key length of 1 to 30 (the store does not open with " +
                to_string(Outcome.LastResult) + ")");
      break;
    }
    key.KeyLength = keyLength;
    c.Store.RowLength += key.PageLength;
    c.KeysSetUp = k;
  }
  // RowLength is the step from page to page and is complete only after the last key. If key 3 of 4
  // is bad, KeysSetUp drops from 2 to 0: VerifyKey runs for no key, and the save file's parse
  // stops at the first block of a key.
  if (c.KeysSetUp < r.KeyCount) {
    Found(c, VerifyLevel::Note, IndexPlace(0),
          "the pages of the keys are not checked: the columns of the index file follow from "
          "every key's page length");
    c.KeysSetUp = 0;
  }
}

// Needs the finished RowLength, so it runs only after VerifyKeyHeaders has set up all keys. Bad
// counts are reported but do not stop it; the chain and tree checks are bounded by the pages
// present.
void VerifyKey(VerifyContext& c, int k) {
  KeyDescriptor& key = *c.Table[k];
  KeyShape& shape = c.Report->Keys[static_cast<size_t>(k - 1)];
  shape.Checked = true;
  shape.KeyLength = key.KeyLength;
  shape.AllowDuplicates = key.AllowDuplicates;
  shape.AllocatedCount = key.AllocatedCount;
  shape.FreeCount = key.FreeCount;

  const VerifyPlace header = IndexPlace(k);
  if (key.AllocatedCount < 0) {
    Found(c, VerifyLevel::Problem, header,
          "AllocatedCount " + to_string(key.AllocatedCount) + " is negative");
  }
  if (key.FreeCount < 0 || key.FreeCount > std::max(key.AllocatedCount, 0)) {
    Found(c, VerifyLevel::Problem, header,
          "FreeCount " + to_string(key.FreeCount) + " lies outside 0..AllocatedCount " +
              to_string(key.AllocatedCount));
  }
  const int32_t present = PagesPresent(c, k);
  if (key.AllocatedCount > present) {
    Found(c, VerifyLevel::Problem, header,
          "AllocatedCount " + to_string(key.AllocatedCount) + ", but the index file holds only " +
              to_string(present) + " pages of this key");
  }

  SlotBitmap freePages;
  // A negative AllocatedCount gives an empty set. The tree walk uses these marks to find pages
  // that are both free and in use, and to count those that are neither.
  ResetSlotBitmap(freePages, std::min(key.AllocatedCount, present));
  FreeChainWalk walk = FollowFreeChain(c.Store.IndexFile, key.FreeHead, key.AllocatedCount,
                                       c.Store.RowLength, key.ColumnOffset, freePages);
  ReportFreeChain(c, header, walk, key.AllocatedCount, key.FreeCount, "page",
                  [](const VerifyPlace& at, int32_t n) { return IndexPlace(at.Key, n); });
  VerifyKeyTree(c, k, freePages, shape);
}

}  // namespace offsweep
