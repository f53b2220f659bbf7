// Key navigation: walking a key's B-tree in order with a cursor kept in its descriptor, and
// finding the place again from the caller's key text and record number.
//
// The cursor is the path from the root to the entry handed out last: for each level the page
// and the number of its items passed, at most eight levels. A step goes down the subtree after
// the cursor's entry to its leftmost leaf, or back up to the first level with an item left;
// every page comes through the page buffer. A cursor that a failure or a reopen made invalid
// is found again from the key text and record number the caller kept (LocateKey), so a walk
// resumes after the last entry it handed out. A damaged index (a link back onto the path, a
// path deeper than eight levels, an item that does not come after the one before it) ends the
// step with 10260 and never loops. After each step the read-ahead (read_ahead.h), which walks
// the same tree with a cursor of its own over page images it reads itself, is told where the
// walk is; a change to either walk must be made to both (walk_in_step_test.cpp holds them in
// step on every shape of tree the test kit builds).
#pragma once

#include <cstdint>

#include "engine/store/records.h"

namespace offsweep {

// -1, 0 or +1: byte order of the texts, the shorter first; equal texts by record number when
// duplicates are allowed.
int CompareKeys(const KeyText& a, const KeyText& b, int32_t recA, int32_t recB,
                bool allowDuplicates);
// CompareKeys on raw texts (length and characters).
int CompareKeyBytes(const uint8_t* a, int lengthA, const uint8_t* b, int lengthB, int32_t recA,
                    int32_t recB, bool allowDuplicates);
// The text's length, never more than its 30 characters.
int TextLength(const KeyText& text);
// Item i's key (length byte, then text) of a frame of `key`; nullptr with 10260 when its
// length byte exceeds the key's length (only in a damaged index).
const uint8_t* CheckedItemKey(const uint8_t* frame, int i, const KeyDescriptor& key);
// Whether a descent may enter `page`: false with 10260 when the path is full (only links that
// form a cycle lead deeper than eight levels) or the page already lies on the cursor's path
// (a child link back to an ancestor, which no valid tree has).
bool MayDescendInto(const KeyDescriptor& key, int32_t page);
// Searches key k for (text, recNo) and sets the cursor on it, or on the greatest entry
// before it (the start of the key when there is none). Returns whether the pair was found; a
// found entry's record number goes into recNo. On a failed page read or a damaged page (10260,
// also for a descent deeper than eight levels) Outcome.LastOk is false with the code and the cursor
// not valid; otherwise Outcome.LastOk and Outcome.LastResult are left as they were.
bool LocateKey(StoreBlock& store, uint16_t k, int32_t& recNo, const KeyText& text);
// The bodies of the public operations (run after a successful EnterEngine).
// RewindKeyWork: the cursor stands before the first entry; reads nothing, cannot fail.
void RewindKeyWork(StoreBlock& store, uint16_t k);
// StepKeyWork: hands out the next entry in recNo and text (a cursor that is not valid is
// first found again from them, or refused with 10255). 10250 at the end of the key, which
// leaves the cursor at the start; a failed page read or a damaged page ends the step with
// its code and the cursor not valid; the variables keep the last entry handed out. An entry
// that does not come after the last one handed out since the rewind (or after the pair a
// locate searched for) is damage too: 10260.
void StepKeyWork(StoreBlock& store, uint16_t k, int32_t& recNo, KeyText& text);

}  // namespace offsweep
