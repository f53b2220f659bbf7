// Reading ahead along a key. While a key is walked entry by entry, the host is told which
// records of the data file the next steps will hand out (and which index pages lead to them),
// so that a cold disk fetches them while the walk works, instead of waiting for each record
// in turn: records in key order lie scattered over the data file.
//
// The look-ahead follows the key's B-tree with a cursor of its own, over page images it reads
// straight from the host and keeps apart from the page buffer. It makes no DOS call and
// changes no byte, no result and nothing that a DOS call or a step depends on: the page ring,
// every cursor and every DOS trace stay as they are without it. Whatever it meets (a damaged
// page, a failed host read, a walk that goes elsewhere) only ends or restarts the look-ahead.
// While the records come from the host's cache it stops and only tests the cache now and
// then, so that a warm walk pays nearly nothing for it.
//
// A walk that finds its store cold first tries to have the host read the store's files whole,
// in position order, before it goes on: a cold walk in key order reads every page of the data
// file anyway (each 4 KB page holds the start of a record), and a disk streams a file in order
// many times faster than it serves the same pages one seek at a time. It does so for the data
// file when the file fits in half of the memory the host has to spare (the other half is the
// margin left to everything else), and for the index file likewise when it holds more pages
// than the page buffer; once per store. Only when the data file does not fit does the
// look-ahead tell the host of records one window ahead.
#pragma once

#include <cstdint>

#include "engine/store/records.h"

namespace offsweep {

// How many entries ahead of the walk the host is told of: deep enough to keep the disk busy
// with several requests at once, measured on stores of 200,000 entries.
constexpr int ReadAheadEntries = 256;
// Entries taken at a time: a few cache tests decide for the whole batch.
constexpr int ReadAheadBatch = 32;
// Records of a batch this close in the file (at most this many records between them) are told
// of in one hint, the records between included: a disk serves them as one request.
constexpr int NearbyRecordGap = 1;
// A file is read whole only when it fits in this part of the memory the host has to spare.
constexpr int WholeFileMarginDivisor = 2;

// One level of the look-ahead's path: the page's links and record numbers, and the number of
// its items passed. Only these are kept of a page, not its key texts.
struct AheadLevel {
  int32_t PageNo = 0;
  int Index = 0;
  int ItemCount = 0;
  int32_t LeftChild = 0;
  int32_t RecNo[MaxPageItems] = {};
  int32_t Child[MaxPageItems] = {};
};

// One look-ahead for the program: a walk goes along one key at a time, and a step of another
// key or store simply takes the look-ahead over.
struct ReadAheadState {
  const StoreBlock* Store = nullptr;  // compared, never followed
  uint16_t Key = 0;
  bool Active = false;    // the cursor below runs ahead of the walk
  bool Finished = false;  // it passed the last entry, or met a page it cannot use
  int Depth = 0;
  AheadLevel Levels[MaxPathDepth + 1];  // Levels[1] .. Levels[Depth]
  // The entries told of and not yet handed out, in key order: the walk's next steps must hand
  // them out in this order, which is how the look-ahead knows it is still in step.
  int32_t Queue[ReadAheadEntries] = {};
  int QueueHead = 0;
  int QueueCount = 0;
  int CachedBatches = 0;   // batches in a row found in the cache
  int StepsUntilTest = 0;  // while not active: steps until the next cache test
  // The store whose files were considered for reading whole (compared, never followed): a
  // store is tried once, at the first cold test after it was opened.
  const StoreBlock* WholeFilesTried = nullptr;
};

// After a step of key k handed out the entry at the cursor (record `recNo`): keeps the host
// told of the entries ahead of it. Never fails and never changes Outcome.LastOk or
// Outcome.LastResult.
void ReadAheadAfterStep(const StoreBlock& store, uint16_t k, int32_t recNo);

// The store's resources are released: the look-ahead forgets it.
void ForgetReadAhead(const StoreBlock* store);

}  // namespace offsweep
