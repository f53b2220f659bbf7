// What the sweep's tests look at beside the in-process run of testkit: the window's text, the
// entries a DOS trace shows written back, and a store on which the walk never starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/emulated_dos.h"
#include "testkit/filelist.h"
#include "testkit/in_process_sweep.h"
#include "testkit/pattern_entry.h"
#include "testkit/test_environment.h"

namespace sweep_test {

// The program run in-process and the entries of its stores, as the fuzz harness has them.
using testkit::MakeEntry;
using testkit::RecordAt;
using testkit::RunSweepInProcess;
using testkit::SetRecordArea;

// The record numbers of the entries written back to ALLFILES.DAT in a DOS trace (a write of
// characters inside a record's description field), in the order they were made; the header's
// write and the length bytes are not among them, and any other write (a length byte in
// another sector than its characters written before a commit among them) is -1.
std::vector<int32_t> RecordWrites(const std::vector<offsweep::DosTraceEntry>& trace);

// The text of rows `first` to `last` of the screen, each row's trailing blanks removed, rows
// joined with '\n'.
std::string WindowText(int first = 2, int last = 25);

// `text` as WindowText shows it: every line's trailing blanks removed.
std::string AsWindowText(const std::string& text);

// A store of one key holding one off-line entry: the rewind of key 2 is refused (10164), so
// the walk never starts.
void WriteStoreWithoutKeyTwo(const testkit::TestEnvironment& env);

}  // namespace sweep_test
