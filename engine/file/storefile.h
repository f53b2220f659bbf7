// The DOS file layer: every byte that the engine moves between memory and a store's files
// passes through here. Each step makes its DOS call, runs TakePendingFailure, and on a DOS
// failure sets Outcome.LastOk false and Outcome.LastResult to the step's code; it never sets
// Outcome.LastOk true. The steps also return whether they succeeded, so that a caller can tell its
// own step's outcome from one an earlier step left behind.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/store/records.h"

namespace offsweep {

// F.name := first 64 characters of `name`; F.handle := 0xFFFF.
void AssignStoreFile(StoreFile& file, std::string_view name);
// 3Ch: creates (or truncates) the file; 3 -> 9900, 4 -> 9901, else 10140.
bool CreateStoreFile(StoreFile& file);
// 3Dh, access 0 when readOnly else 2, sharing mode 0; 2 -> 9903, 3 -> 9900, 4 -> 9901,
// 12 -> 9908, else 10140.
bool OpenStoreFile(StoreFile& file, bool readOnly);
// 3Eh; 6 -> 9904, else 10140. On success the handle becomes 0xFFFF.
bool CloseStoreFile(StoreFile& file);
// 41h by name; 2 -> 9903, 3 -> 9900, else 10140.
bool DeleteStoreFile(StoreFile& file);
// 42h method 0, direct; 6 -> 9904, else 10140.
bool SeekStoreFile(StoreFile& file, int32_t position);
// 42h method 2 offset 0 into `size`; leaves the position at the end. `size` is 0 on failure.
[[nodiscard]] bool StoreFileSize(StoreFile& file, int32_t& size);
// 42h method 1 offset 0: the current position into `position` (0 on failure).
[[nodiscard]] bool StoreFilePosition(StoreFile& file, int32_t& position);
// 3Fh, direct; fails with 10070 when fewer bytes come back than asked for.
bool ReadStoreFileExact(StoreFile& file, uint8_t* buffer, uint16_t count);
// 40h, direct; 10075 when fewer bytes are written; a count of 0 truncates at the position.
bool WriteStoreFile(StoreFile& file, const uint8_t* buffer, uint16_t count);
// Seek, then transfers in pieces of at most 65520 bytes laid back to back in the buffer;
// nothing is transferred after the first failing piece. A count of 0 makes a zero-byte
// transfer (a write then truncates there). Counts are never negative: callers check the
// lengths they take from files before they pass them.
bool ReadStoreFileAt(StoreFile& file, int32_t position, int32_t count, uint8_t* buffer);
bool WriteStoreFileAt(StoreFile& file, int32_t position, int32_t count, const uint8_t* buffer);
// Commit (68h) when UseCommitFile; a DOS without it (error 1), or one below 3.30, duplicates
// and closes (45h + 3Eh), else closes and reopens (position then 0). A commit that fails
// otherwise fails the flush (6 -> 9904, else 10140; 10110 for a drive not ready). Returns
// whether the file stayed open as it was (also true after a failed commit).
bool FlushStoreFile(StoreFile& file);
// FlushStoreFile that returns whether the flush succeeded instead, for a file whose position
// does not matter afterwards.
[[nodiscard]] bool CommitStoreFile(StoreFile& file);
// FlushStoreFile for a file written at its end (the save file): one that had to be closed and
// reopened is set back to its end. Returns whether the flush (and that seek) succeeded.
[[nodiscard]] bool FlushStoreFileAtEnd(StoreFile& file);
// Drive not ready noticed (hook flag, else the run time's pending 152): Outcome.LastResult 10110.
bool TakePendingFailure();

// The critical-error hook on interrupt 24h: installed at the engine's start-up, removed by the
// engine exit handler.
void InstallCriticalErrorHook();
void RemoveCriticalErrorHook();

// The file position n * stride + offset of a transfer of `count` bytes, or -1 with 10140 when
// those bytes do not lie inside the files' signed 32-bit range (0 .. 2^31 - 1). Only a damaged
// index or header, or a caller's wild record number, forms such a position; used wrapped, it
// would land on other records or pages of the file. No DOS call is made for it.
int32_t CheckedPosition(int32_t n, int32_t stride, int32_t offset, int32_t count);
// The same position, or -1 when it lies outside that range, without a failure: for callers that
// only look ahead and must leave the outcome alone.
int32_t PositionInRange(int32_t n, int32_t stride, int32_t offset, int32_t count);

}  // namespace offsweep
