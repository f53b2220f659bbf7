// Running the whole program in-process for the sweep's tests: the parts started as main
// starts them (the screen kit's renderer choice aside), Halt turned into an exception, and
// stores built from small lists of entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/emulated_dos.h"
#include "sweep/run_options.h"
#include "testkit/filelist.h"
#include "testkit/test_environment.h"

using namespace offsweep;

namespace sweep_test {

// Starts the run time (heap of `heapCapacity`), the service table, the EMS heap and the
// engine, runs the program and returns its exit code once Halt has run the exit chain.
int RunSweepInProcess(uint32_t heapCapacity = 600000, const RunOptions& options = {});

// An entry whose whole record is built here (a seeded pattern with the named fields), so a
// test can damage a field afterwards. `keyArea` is the area the index files it under.
testkit::FileEntry MakeEntry(int32_t recNo, const std::string& name, uint16_t keyArea,
                             uint16_t flags, const std::string& description = "A file");
void SetRecordArea(testkit::FileEntry& entry, uint16_t area);

// Record `recNo` of a data-file image.
std::vector<uint8_t> RecordAt(const std::vector<uint8_t>& dataFile, int32_t recNo);

// The record numbers of the entries written back to ALLFILES.DAT in a DOS trace (a write of
// characters inside a record's description field), in the order they were made; the header's
// write and the length bytes are not among them, and any other write (a length byte in
// another sector than its characters written before a commit among them) is -1.
std::vector<int32_t> RecordWrites(const std::vector<DosTraceEntry>& trace);

// The text of rows `first` to `last` of the screen, each row's trailing blanks removed, rows
// joined with '\n'.
std::string WindowText(int first = 2, int last = 25);

// `text` as WindowText shows it: every line's trailing blanks removed.
std::string AsWindowText(const std::string& text);

// A store of one key holding one off-line entry: the rewind of key 2 is refused (10164), so
// the walk never starts.
void WriteStoreWithoutKeyTwo(const testkit::TestEnvironment& env);

}  // namespace sweep_test
