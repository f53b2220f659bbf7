// The verifier's walk of a key's tree, in key order, with one frame per level of the path
// (never more than the eight levels a cursor holds): every link in range and inside the file,
// no page reached twice or taken from the free chain, item counts and key length bytes within
// the page, entries in strictly ascending order within and across pages, record numbers in
// range, not free and given one entry each; then the pages and live records left over, and
// the depths of the leaves.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "engine/engine_state.h"
#include "engine/file/storefile.h"
#include "engine/navigation/navigation.h"
#include "engine/pagebuffer/pagebuffer.h"
#include "engine/result_meaning.h"
#include "engine/store/store.h"
#include "engine/verifier/verify_context.h"

namespace offsweep {

namespace {

using std::to_string;

struct TreeLevel {
  int32_t Page = 0;
  int Next = 0;  // 0: its LeftChild is next; i: item i is next
  uint16_t Count = 0;
  uint8_t Frame[PageFrameSize];
};

// The entry met last in key order, for the order check across pages.
struct LastEntry {
  bool Present = false;
  uint8_t Text[MaxKeyLength + 1] = {};
  int Length = 0;
  int32_t RecNo = 0;
};

struct TreeWalk {
  TreeWalk(VerifyContext& c, int k, const SlotBitmap& freePages, KeyShape& shape)
      : C(c), K(k), Key(*c.Table[k]), FreePages(freePages), Shape(shape) {}

  VerifyContext& C;
  const int K;
  const KeyDescriptor& Key;
  const SlotBitmap& FreePages;
  KeyShape& Shape;
  int32_t PagesPresent = 0;
  SlotBitmap Reached;
  SlotBitmap Entered;  // records that have an entry in this key
  TreeLevel Levels[MaxPathDepth];
  int Depth = 0;
  int LeafDepthLow = 0, LeafDepthHigh = 0;
  LastEntry Last;

  void Problem(const VerifyPlace& place, std::string text) {
    Found(C, VerifyLevel::Problem, place, std::move(text));
  }

  // Enters `page` at level Depth + 1 through a link at `from` ("LeftChild", "child link" or
  // "RootPage"); false when the page cannot be entered (the finding has been made).
  bool Enter(int32_t page, const VerifyPlace& from, const std::string& link) {
    const std::string to = link + " " + to_string(page);
    if (page < 1 || page > Key.AllocatedCount) {
      Problem(from, to + " lies outside the key's pages 1.." + to_string(Key.AllocatedCount));
      return false;
    }
    if (page > PagesPresent) {
      Problem(from, to + " lies past the end of the index file");
      return false;
    }
    if (SlotMarked(Reached, page)) {
      Problem(from, to + " leads to a page the tree reaches a second time");
      return false;
    }
    if (Depth == MaxPathDepth) {
      Problem(from, to + " leads to level " + to_string(Depth + 1) + ", deeper than the " +
                        to_string(MaxPathDepth) + " levels a walk can follow");
      return false;
    }
    MarkSlot(Reached, page);
    const VerifyPlace here = IndexPlace(K, page);
    if (SlotMarked(FreePages, page)) Problem(here, "the page is in the tree and on the free chain");

    TreeLevel& level = Levels[Depth];
    const int32_t position = PagePosition(C.Store, K, page, Key.PageLength);
    if (position < 0 ||
        !ReadStoreFileAt(C.Store.IndexFile, position, Key.PageLength, level.Frame)) {
      Problem(here, "the page cannot be read: " + ResultMeaning(Outcome.LastResult));
      return false;
    }
    ++Shape.Pages;
    Shape.ItemRoom += MaxPageItems;
    const uint16_t count = FrameItemCount(level.Frame);
    if (count > MaxPageItems) {
      Problem(here, "ItemCount " + to_string(count) + " is above 62");
      return false;
    }
    UnpackPage(level.Frame, Key.KeyLength);
    level.Page = page;
    level.Next = 0;
    level.Count = count;
    ++Depth;
    Shape.Depth = std::max(Shape.Depth, Depth);

    bool leaf = FrameLeftChild(level.Frame) == 0;
    for (int i = 1; leaf && i <= count; ++i) leaf = FrameItemChild(level.Frame, i) == 0;
    if (leaf) {
      LeafDepthLow = LeafDepthLow == 0 ? Depth : std::min(LeafDepthLow, Depth);
      LeafDepthHigh = std::max(LeafDepthHigh, Depth);
    }
    if (count == 0 && Depth > 1) {
      Found(C, VerifyLevel::Note, here, "the page holds no items");
    }
    return true;
  }

  void CheckItem(const TreeLevel& level, int i) {
    ++Shape.Items;
    const VerifyPlace here = IndexPlace(K, level.Page, i);
    const int32_t recNo = FrameItemRecNo(level.Frame, i);
    if (recNo < 1 || recNo > C.Report->AllocatedCount) {
      Problem(here, "record number " + to_string(recNo) + " lies outside the records 1.." +
                        to_string(C.Report->AllocatedCount));
    } else if (SlotMarked(C.FreeRecords, recNo)) {
      Problem(here, "record " + to_string(recNo) + " is on the free chain");
    } else if (SlotMarked(Entered, recNo)) {
      Problem(here, "record " + to_string(recNo) + " has a second entry in this key");
    }
    MarkSlot(Entered, recNo);

    const uint8_t* key = FrameItemKey(level.Frame, i);
    if (key[0] > Key.KeyLength) {
      Problem(here, "key length byte " + to_string(key[0]) + " is above the key length " +
                        to_string(Key.KeyLength));
      return;
    }
    if (Last.Present) {
      const int order = CompareKeyBytes(Last.Text + 1, Last.Length, key + 1, key[0], Last.RecNo,
                                        recNo, Key.AllowDuplicates);
      if (order >= 0) {
        const std::string entry =
            QuotedKeyText(key + 1, key[0]) + " (record " + to_string(recNo) + ")";
        const std::string before =
            QuotedKeyText(Last.Text + 1, Last.Length) + " (record " + to_string(Last.RecNo) + ")";
        if (order == 0 && !Key.AllowDuplicates) {
          Problem(here, "entry " + entry + " repeats the key text of " + before +
                            " in a key without duplicates");
        } else {
          Problem(here, "entry " + entry + " does not come after " + before);
        }
      }
    }
    Last.Present = true;
    std::memcpy(Last.Text, key, static_cast<size_t>(key[0]) + 1);
    Last.Length = key[0];
    Last.RecNo = recNo;
  }

  void Walk() {
    if (Key.RootPage == 0) return;
    if (!Enter(Key.RootPage, IndexPlace(K), "RootPage")) return;
    while (Depth > 0) {
      TreeLevel& level = Levels[Depth - 1];
      int32_t child = 0;
      VerifyPlace from = IndexPlace(K, level.Page);
      std::string link = "LeftChild";
      if (level.Next == 0) {
        child = FrameLeftChild(level.Frame);
      } else if (level.Next <= level.Count) {
        CheckItem(level, level.Next);
        child = FrameItemChild(level.Frame, level.Next);
        from.Item = level.Next;
        link = "child link";
      } else {
        --Depth;
        continue;
      }
      ++level.Next;
      if (child != 0) Enter(child, from, link);
    }
  }

  void ReportLeftOvers() {
    int32_t lostPages = 0;
    for (int32_t n = 1; n <= Reached.Limit; ++n) {
      if (!SlotMarked(Reached, n) && !SlotMarked(FreePages, n)) ++lostPages;
    }
    if (lostPages > 0) {
      Found(C, VerifyLevel::Note, IndexPlace(K),
            to_string(lostPages) + " pages are neither in the tree nor on the free chain");
    }
    if (LeafDepthLow != LeafDepthHigh) {
      Found(C, VerifyLevel::Note, IndexPlace(K),
            "leaves lie at depths " + to_string(LeafDepthLow) + " to " + to_string(LeafDepthHigh));
    }
    int32_t missing = 0, first = 0;
    for (int32_t n = 1; n <= Entered.Limit; ++n) {
      if (SlotMarked(Entered, n) || SlotMarked(C.FreeRecords, n)) continue;
      if (missing++ == 0) first = n;
    }
    if (missing > 0) {
      Problem(IndexPlace(K), to_string(missing) +
                                 " live records have no entry in this key (the first is record " +
                                 to_string(first) + ")");
    }
  }
};

}  // namespace

void VerifyKeyTree(VerifyContext& c, int k, const SlotBitmap& freePages, KeyShape& shape) {
  const KeyDescriptor& key = *c.Table[k];
  // Eight frames of 2436 bytes: on the host heap.
  auto walk = std::make_unique<TreeWalk>(c, k, freePages, shape);
  walk->PagesPresent = PagesPresent(c, k);
  ResetSlotBitmap(walk->Reached, std::min(key.AllocatedCount, walk->PagesPresent));
  ResetSlotBitmap(walk->Entered,
                  c.RecordsUsable ? std::min(c.Report->AllocatedCount, c.RecordsPresent) : 0);
  walk->Walk();
  walk->ReportLeftOvers();
}

}  // namespace offsweep
