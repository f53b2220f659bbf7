#include "sweep_fixture.h"

#include "ems/ems_heap.h"
#include "engine/engine_state.h"
#include "platform/dos_service_table.h"
#include "platform/heap.h"
#include "platform/runtime.h"
#include "screen_rows.h"
#include "sweep/program_run.h"
#include "testkit/store_writer.h"

using namespace offsweep;

namespace sweep_test {

namespace {

struct HaltSignal {
  int Code;
};

void ThrowHalt(int code) { throw HaltSignal{code}; }

void PutText(std::vector<uint8_t>& record, size_t offset, const std::string& text) {
  record[offset] = static_cast<uint8_t>(text.size());
  for (size_t i = 0; i < text.size(); ++i) record[offset + 1 + i] = static_cast<uint8_t>(text[i]);
}

}  // namespace

int RunSweepInProcess(uint32_t heapCapacity, const RunOptions& options) {
  auto keptTerminate = RunTime.HaltTerminate;
  RunTime.HaltTerminate = ThrowHalt;
  StartRunTime();
  SetHeapCapacity(heapCapacity);
  InstallDefaultServiceTable();
  StartEmsHeap();
  StartEngine();
  int code = -1;
  try {
    RunProgram(options);
  } catch (const HaltSignal& halt) {
    code = halt.Code;
  }
  RunTime.HaltTerminate = keptTerminate;
  return code;
}

testkit::FileEntry MakeEntry(int32_t recNo, const std::string& name, uint16_t keyArea,
                             uint16_t flags, const std::string& description) {
  testkit::FileEntry entry;
  entry.RecNo = recNo;
  entry.Name = name;
  entry.Description = description;
  entry.Flags = flags;
  entry.Area = keyArea;
  entry.Record = testkit::PatternRecord(2339, static_cast<uint32_t>(recNo) * 2654435761u);
  PutText(entry.Record, 8, name);
  PutText(entry.Record, 74, description);
  testkit::PutLe16(entry.Record, 137, flags);
  testkit::PutLe16(entry.Record, 143, keyArea);
  return entry;
}

void SetRecordArea(testkit::FileEntry& entry, uint16_t area) {
  testkit::PutLe16(entry.Record, 143, area);
}

std::vector<uint8_t> RecordAt(const std::vector<uint8_t>& dataFile, int32_t recNo) {
  size_t start = static_cast<size_t>(recNo) * 2339;
  if (start + 2339 > dataFile.size()) return {};
  return std::vector<uint8_t>(dataFile.begin() + static_cast<std::ptrdiff_t>(start),
                              dataFile.begin() + static_cast<std::ptrdiff_t>(start + 2339));
}

std::vector<int32_t> RecordWrites(const std::vector<DosTraceEntry>& trace) {
  std::vector<int32_t> written;
  int32_t lastRecord = -1;
  // Whether the data file has been committed since the last write of description characters,
  // and where that write ended: a length byte may follow such a commit, or the characters of
  // its own record at once when they lie in its sector.
  bool committed = false;
  int64_t lastEnd = -1;
  for (const DosTraceEntry& call : trace) {
    if (call.Name != "ALLFILES.DAT") continue;
    if (call.Function == 0x68 && !call.Failed) committed = true;
    if (call.Function != 0x40 || call.Position == 0) continue;
    // An entry is written back as one write of characters inside its description field
    // (bytes 75 to 134 of the record) and one of its length byte (byte 74), the latter at once
    // when both lie in one 512-byte sector, else after a commit; any other write, and a length
    // byte written out of turn, shows as -1, which no expected list holds.
    const int64_t offset = call.Position % 2339;
    if (offset == 74 && call.Count == 1) {
      const bool sameSector = call.Position / 2339 == lastRecord && lastEnd > call.Position &&
                              call.Position / 512 == (lastEnd - 1) / 512;
      if (!committed && !sameSector) written.push_back(-1);
      lastEnd = -1;
      continue;
    }
    const bool inDescription = offset >= 75 && offset + call.Count <= 135 && call.Count > 0;
    const int32_t record = inDescription ? static_cast<int32_t>(call.Position / 2339) : -1;
    if (record < 0 || record != lastRecord) written.push_back(record);
    lastRecord = record;
    lastEnd = call.Position + call.Count;
    committed = false;
  }
  return written;
}

std::string WindowText(int first, int last) {
  std::string text;
  for (int row = first; row <= last; ++row) {
    std::string line = RowText(row);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (row > first) text += '\n';
    text += line;
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string AsWindowText(const std::string& text) {
  std::string shown;
  for (char c : text) {
    if (c == '\n') {
      while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    }
    shown += c;
  }
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  return shown;
}

void WriteStoreWithoutKeyTwo(const testkit::TestEnvironment& env) {
  testkit::DataFileHeader header;
  header.AllocatedCount = 1;
  header.RecordLength = 2339;
  header.KeyCount = 1;
  auto data = testkit::MakeDataFile(header);
  testkit::PutRecord(data, 2339, 1, MakeEntry(1, "A.ZIP", 1, 0x40).Record);
  std::vector<testkit::KeyFileHeader> keys(1);
  keys[0].PageLength = testkit::PageLengthFor(12);
  testkit::WriteHostFile(env.Path("ALLFILES.DAT"), data);
  testkit::WriteHostFile(env.Path("ALLFILES.IX"), testkit::MakeIndexFile(keys));
  testkit::WriteHostFile(env.Path("../FILEAREA.DAT"), std::vector<uint8_t>(303, 0));
}

}  // namespace sweep_test
