// Key navigation: walking a key's B-tree in order with a cursor kept in its descriptor, and
// finding the place again from the caller's key text and record number.
#pragma once

#include <cstdint>

#include "engine/records.h"

// -1, 0 or +1: byte order of the texts, the shorter first; equal texts by record number when
// duplicates are allowed.
int CompareKeys(const KeyText& a, const KeyText& b, int32_t recA, int32_t recB,
                bool allowDuplicates);
// Searches key k for (text, recNo) and sets the cursor there; LastOk = found (a failed page
// read: LastOk false and LastResult set).
void LocateKey(StoreBlock& store, uint16_t k, int32_t& recNo, const KeyText& text);
// The bodies of the public operations (run after a successful EnterEngine).
void RewindKeyWork(StoreBlock& store, uint16_t k);
void StepKeyWork(StoreBlock& store, uint16_t k, int32_t& recNo, KeyText& text);
