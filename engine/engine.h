// The record-and-index file engine's public operations. Every operation but StartEngineLayers
// and InitEngine runs EnterEngine, its work, and LeaveEngine; callers read the outcome from
// Outcome.LastOk and Outcome.LastResult (codes in result_codes.h) after each call. Failures
// are reported, never thrown; nothing is rolled back or retried. With result_codes.h and
// result_meaning.h this is all of the engine that the programs see (the store tool also sees
// the verifier's header).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/data_file_format.h"
#include "engine/result_codes.h"
#include "platform/base/short_text.h"

namespace offsweep {

struct StoreBlock;
// The caller's reference to an open store; nullptr is no store.
using StoreHandle = StoreBlock*;
// What operations that need no store pass to the entry and exit steps; no block has it.
extern StoreBlock* const NoStore;

using KeyText = ShortText<30>;

// Where the last OpenStore gave up, for a message to a person: the file it was working on
// and, when a header field was out of range (or the index is marked invalid), which field,
// of which key, with its value. All None after an open that succeeded or that failed before
// it reached a file (the engine not started, no room in the heap).
enum class StoreFileRole : uint8_t { None, SaveFile, DataFile, IndexFile };
enum class HeaderField : uint8_t { None, RecordLength, KeyCount, PageLength, IndexInvalid };
struct OpenFailure {
  StoreFileRole File = StoreFileRole::None;
  HeaderField Field = HeaderField::None;
  int Key = 0;        // the key of a PageLength field
  int32_t Value = 0;  // the field's value as the header holds it
};

// The outcome of the last engine operation: one record with one instance, read by the callers
// as Outcome.LastOk, Outcome.LastResult and Outcome.LastOpenFailure.
struct EngineOutcome {
  bool LastOk = true;
  uint16_t LastResult = 0;
  OpenFailure LastOpenFailure;  // where the last OpenStore gave up
};
extern EngineOutcome Outcome;
// The program start of the engine and the layers under it, once, after the run time has
// started and before InitEngine: fills the DOS service table with its default entries, starts
// the EMS heap (which stays not ready when no EMS manager is installed) and the engine (the
// critical-error hook on interrupt 24h, and an exit procedure that closes every store still
// open when the program halts). Makes no change to any file.
void StartEngineLayers();

// Builds the page buffer (frames from the EMS heap first, up to emsFrameLimit, then from the
// conventional heap down to HeapReserve; bit 30 of HeapReserve takes only what makes eight
// frames) and starts the engine. Returns EMS frames << 16 | conventional frames, also after a
// failure: 10000 when fewer than eight frames could be had, 10450 when already started.
// `networked` is taken and ignored: the engine serves one user on one machine, so it never
// runs networked (IsNetworked says so), whatever a caller asks.
int32_t InitEngine(bool networked, int32_t heapReserve, uint16_t emsFrameLimit);

// Whether the engine runs networked: always false. It runs the entry and exit steps like
// every operation, so before InitEngine it also leaves Outcome.LastOk false (10455).
bool IsNetworked();

// The extensions of a store's three files.
constexpr std::string_view DataFileExtension = "DAT";
constexpr std::string_view IndexFileExtension = "IX";
constexpr std::string_view SaveFileExtension = "DIA";

// Opens the store named `baseName` (data file .DAT, index file .IX, save file .DIA), replaying
// a pending save file first. On success `store` names the new store; on failure it is not
// written and nothing stays allocated or open. `networked` is taken and ignored: every store
// is opened for a single user (DOS sharing mode 0).
void OpenStore(StoreHandle& store, std::string_view baseName, bool readOnly, bool forceReadOnly,
               bool saveMode, bool networked);

// Writes back what is pending (unless the store runs with SaveMode or read-only), closes the
// files and frees the store; `store` becomes nullptr. 10160 when a file failed to close (the
// store is released all the same).
void CloseStore(StoreHandle& store);

// Closes the files and frees the store as CloseStore does, but writes nothing back, not even
// the data file's header: for a caller that changed nothing and must leave every byte as it
// found it (a store it refuses to work on). 10160 when a file failed to close.
void CloseStoreUnwritten(StoreHandle& store);

// Reads record `recNo` into `buffer` (which holds `bufferLength` bytes; the store's record
// length must fit, else 10135). A record cut short by the end of the file gives 10070 after
// the bytes present have been placed. `lock` is taken and ignored: a single user locks no
// record (the store's advisory lock is the program's, taken around the whole run).
void ReadRecord(StoreHandle store, int32_t recNo, uint8_t* buffer, size_t bufferLength, bool lock);

// Reads the `count` bytes of record `recNo` from byte `offset` of the record on into `buffer`:
// for a caller that needs only part of each record. The record is judged whole, as ReadRecord
// judges it: a record that the end of the file cuts short gives 10070 (after the bytes present
// of the span have been placed) even when the span itself is there. A span that is empty or
// leaves the record is refused with 10135.
void ReadRecordBytes(StoreHandle store, int32_t recNo, int32_t offset, uint8_t* buffer,
                     size_t count);

// Writes `buffer` over record `recNo`. Record 0 holds the header and is refused with 10130;
// a buffer shorter than the record length is refused with 10135. `lock` is taken and
// ignored, as for ReadRecord.
void WriteRecord(StoreHandle store, int32_t recNo, const uint8_t* buffer, size_t bufferLength,
                 bool lock);

// Writes the `count` bytes at `bytes` over record `recNo` from byte `offset` of the record on,
// leaving the rest of the record on disk as it is: for a caller that changed one field of a
// record it read. Record 0 is refused with 10130; a span that is empty or leaves the record
// with 10135.
void WriteRecordBytes(StoreHandle store, int32_t recNo, int32_t offset, const uint8_t* bytes,
                      size_t count);

// Makes every write to the data file so far durable before any later one (DOS commit, 68h;
// below DOS 3.30, or where DOS lacks it, a duplicate handle closed again): the barrier a
// caller puts between writes whose order must survive a power cut. A store open read-only is
// not committed (no DOS call). The file layer's code when the commit fails.
void CommitStore(StoreHandle store);

// The number of records in use (allocated less free), from memory; 0 when the entry fails.
int32_t LiveRecordCount(StoreHandle store);

// Whether StepKey may find its place again from the caller's key text and record number.
void SetResumeByKey(StoreHandle store, uint16_t key, bool allow);

// Puts the key's cursor before its first entry; reads nothing.
void RewindKey(StoreHandle store, uint16_t key);

// Moves to the next entry of the key and hands out its record number and key text; 10250 at
// the end of the key (the cursor then stands at the start again).
void StepKey(StoreHandle store, uint16_t key, int32_t& recNo, KeyText& keyText);

// The record length of an open store's data file, or 0 when the entry fails. (The sweep
// refuses a store whose records are not the length it knows.)
int32_t StoreRecordLength(StoreHandle store);

}  // namespace offsweep
