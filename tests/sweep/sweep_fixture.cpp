#include "sweep_fixture.h"

#include "screen_rows.h"
#include "testkit/store_writer.h"

using namespace offsweep;

namespace sweep_test {

std::vector<int32_t> RecordWrites(const std::vector<DosTraceEntry>& trace) {
  std::vector<int32_t> written;
  int32_t lastRecord = -1;
  // Whether the data file has been committed since the last write of description characters:
  // a length byte alone may follow such a commit.
  bool committed = false;
  for (const DosTraceEntry& call : trace) {
    if (call.Name != "ALLFILES.DAT") continue;
    if (call.Function == 0x68 && !call.Failed) committed = true;
    if (call.Function != 0x40 || call.Position == 0) continue;
    // An entry is written back as one write from its length byte (byte 74 of the record) up
    // to its last changed character when both lie in one 512-byte sector, else as one write
    // of characters inside its description field (bytes 75 to 134) and, after a commit, one
    // of its length byte. Any other write, a length byte alone before a commit and a write
    // from the length byte across a sector boundary show as -1, which no expected list holds.
    const int64_t offset = call.Position % 2339;
    const int64_t end = call.Position + call.Count;
    if (offset == 74 && call.Count == 1) {
      if (!committed) written.push_back(-1);
      continue;
    }
    const bool withLength = offset == 74 && call.Position / 512 == (end - 1) / 512;
    const bool inDescription =
        (withLength || offset >= 75) && offset + call.Count <= 135 && call.Count > 0;
    const int32_t record = inDescription ? static_cast<int32_t>(call.Position / 2339) : -1;
    if (record < 0 || record != lastRecord) written.push_back(record);
    lastRecord = record;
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
