// The save file and its replay: page images and header images written back to their places
// in the index and data files when a store with a pending save file is opened.
#pragma once

#include "engine/records.h"

constexpr uint16_t SaveTagHeader = 1000;
constexpr uint16_t SaveTagEnd = 2000;

// Replays the store's pending save file and empties it; 10180 when it cannot be replayed.
void ReplaySaveFile(StoreBlock& store);
// Cuts the save file back to its header byte and flushes it.
void EmptySaveFile(StoreBlock& store);
