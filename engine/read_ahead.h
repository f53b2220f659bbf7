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
#pragma once

#include <cstdint>

#include "engine/records.h"

// How many entries ahead of the walk the host is told of: deep enough to keep the disk busy
// with several requests at once, measured on stores of 200,000 entries.
constexpr int ReadAheadEntries = 256;
// Entries taken at a time: a few cache tests decide for the whole batch.
constexpr int ReadAheadBatch = 32;

// After a step of key k handed out the entry at the cursor (record `recNo`): keeps the host
// told of the entries ahead of it. Never fails and never changes LastOk or LastResult.
void ReadAheadAfterStep(const StoreBlock& store, uint16_t k, int32_t recNo);

// The store's resources are released: the look-ahead forgets it.
void ForgetReadAhead(const StoreBlock* store);
