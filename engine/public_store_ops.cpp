#include <string>

#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/file/storefile.h"
#include "engine/store/store.h"

namespace offsweep {

namespace {

int32_t RecordLengthOf(const StoreBlock* store) { return store->KeyTable[0]->PageLength; }

}  // namespace

bool IsNetworked() {
  EnterEngine(NoStore, NoStoreNeededFlag);
  bool networked = Engine.NetworkMode;
  LeaveEngine(NoStore);
  return networked;
}

void OpenStore(StoreHandle& store, std::string_view baseName, bool readOnly, bool forceReadOnly,
               bool saveMode, bool /*networked: every store is opened for a single user*/) {
  std::string name(baseName.substr(0, StoreNameLength));
  Outcome.LastOpenFailure = OpenFailure{};
  EnterEngine(NoStore, NoStoreNeededFlag);
  if (Outcome.LastOk) SetResult(OpenStoreWork(store, name, readOnly, forceReadOnly, saveMode));
  LeaveEngine(NoStore);
}

void CloseStore(StoreHandle& store) {
  EnterEngine(store, NoKeyCheck);
  if (Outcome.LastOk) SetResult(CloseStoreWork(store, &store));
  LeaveEngine(NoStore);
}

void CloseStoreUnwritten(StoreHandle& store) {
  EnterEngine(store, NoKeyCheck);
  if (Outcome.LastOk) SetResult(CloseStoreWork(store, &store, false));
  LeaveEngine(NoStore);
}

namespace {

// Whether `count` bytes from byte `offset` of a record lie inside it. An empty span is not:
// a DOS write of no bytes would cut the file there.
bool SpanInRecord(int32_t offset, size_t count, int32_t recordLength) {
  return count > 0 && offset >= 0 && offset < recordLength &&
         count <= static_cast<size_t>(recordLength - offset);
}

// Whether the data file reaches `end` (a record's end). DOS is asked for the file's length
// only when `end` lies past the length it gave last, which on a sound store happens once: the
// first time, and again for a record added at the end since. False on a failed seek too.
bool RecordEndsInDataFile(StoreBlock& store, int32_t end) {
  if (end <= store.DataFileEnd) return true;
  int32_t size = 0;
  if (!StoreFileSize(store.DataFile, size)) return false;
  store.DataFileEnd = size;
  return end <= size;
}

// Writes `count` bytes over record `recNo` from byte `offset` of the record on (a span the
// caller has checked lies inside the record), and in save mode commits the data file at once.
void WriteRecordSpan(StoreBlock& store, int32_t recNo, int32_t offset, int32_t count,
                     const uint8_t* bytes) {
  int32_t position = CheckedPosition(recNo, RecordLengthOf(&store), offset, count);
  if (Outcome.LastOk) WriteStoreFileAt(store.DataFile, position, count, bytes);
  if (Outcome.LastOk && store.SaveMode) FlushDataFile(store);
}

}  // namespace

void ReadRecord(StoreHandle store, int32_t recNo, uint8_t* buffer, size_t bufferLength,
                bool /*lock: no effect for a single user*/) {
  EnterEngine(store, NoKeyCheck);
  if (Outcome.LastOk) {
    // The open refuses record lengths below 21, so the length is positive here.
    int32_t recordLength = RecordLengthOf(store);
    if (buffer == nullptr || bufferLength < static_cast<size_t>(recordLength)) {
      Fail(ResultBufferTooShort);
    } else {
      int32_t position = CheckedPosition(recNo, recordLength, 0, recordLength);
      if (Outcome.LastOk) ReadStoreFileAt(store->DataFile, position, recordLength, buffer);
    }
  }
  LeaveEngine(store);
}

void ReadRecordBytes(StoreHandle store, int32_t recNo, int32_t offset, uint8_t* buffer,
                     size_t count) {
  EnterEngine(store, NoKeyCheck);
  if (Outcome.LastOk) {
    int32_t recordLength = RecordLengthOf(store);
    if (buffer == nullptr || !SpanInRecord(offset, count, recordLength)) {
      Fail(ResultBufferTooShort);
    } else {
      // The whole record's place is checked, and whether the file holds all of it, so that
      // a record is refused or found cut short exactly as ReadRecord would find it.
      int32_t position = CheckedPosition(recNo, recordLength, 0, recordLength);
      bool whole = Outcome.LastOk && RecordEndsInDataFile(*store, position + recordLength);
      if (Outcome.LastOk)
        ReadStoreFileAt(store->DataFile, position + offset, static_cast<int32_t>(count), buffer);
      if (Outcome.LastOk && !whole) Fail(ResultReadShort);
    }
  }
  LeaveEngine(store);
}

void WriteRecord(StoreHandle store, int32_t recNo, const uint8_t* buffer, size_t bufferLength,
                 bool /*lock: no effect for a single user*/) {
  EnterEngine(store, NoKeyCheck);
  if (Outcome.LastOk) {
    int32_t recordLength = RecordLengthOf(store);
    if (recNo == 0) {
      Fail(ResultWriteRecordZero);  // slot 0 holds the header
    } else if (buffer == nullptr || bufferLength < static_cast<size_t>(recordLength)) {
      Fail(ResultBufferTooShort);
    } else {
      WriteRecordSpan(*store, recNo, 0, recordLength, buffer);
    }
  }
  LeaveEngine(store);
}

void WriteRecordBytes(StoreHandle store, int32_t recNo, int32_t offset, const uint8_t* bytes,
                      size_t count) {
  EnterEngine(store, NoKeyCheck);
  if (Outcome.LastOk) {
    int32_t recordLength = RecordLengthOf(store);
    if (recNo == 0) {
      Fail(ResultWriteRecordZero);
    } else if (bytes == nullptr || !SpanInRecord(offset, count, recordLength)) {
      Fail(ResultBufferTooShort);
    } else {
      WriteRecordSpan(*store, recNo, offset, static_cast<int32_t>(count), bytes);
    }
  }
  LeaveEngine(store);
}

void CommitStore(StoreHandle store) {
  EnterEngine(store, NoKeyCheck);
  if (Outcome.LastOk && !store->IsReadOnly) FlushDataFile(*store);
  LeaveEngine(store);
}

int32_t LiveRecordCount(StoreHandle store) {
  EnterEngine(store, NoKeyCheck);
  int32_t count = 0;
  if (Outcome.LastOk) {
    const KeyDescriptor& entry0 = *store->KeyTable[0];
    // Taken modulo 2^32, as the counts of a damaged header may lie far apart.
    count = static_cast<int32_t>(static_cast<uint32_t>(entry0.AllocatedCount) -
                                 static_cast<uint32_t>(entry0.FreeCount));
  }
  LeaveEngine(store);
  return count;
}

int32_t StoreRecordLength(StoreHandle store) {
  EnterEngine(store, NoKeyCheck);
  int32_t length = Outcome.LastOk ? RecordLengthOf(store) : 0;
  LeaveEngine(store);
  return length;
}

}  // namespace offsweep
