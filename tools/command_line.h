// The store tool's command line: `offsweep-store COMMAND [options] [DIR]`, read as GNU tools
// read theirs (cli/option_reading.h: options and the directory in any order, "--" before a
// directory that starts with "-", no abbreviations) into a plain record, with the usage text
// of each command.
#pragma once

#include <string>
#include <vector>

#include "filelist/file_list_format.h"

namespace offsweep {

enum class StoreCommand { None, Check, Dump, Stats, Unmark };
enum class DumpFormat { Tsv, Csv, Json };

// Named apart from the sweep's CommandLine: both programs' records live in one namespace.
struct StoreCommandLine {
  StoreCommand Command = StoreCommand::None;
  bool Help = false;  // --help: the command's usage (the tool's without a command)
  bool Version = false;
  std::string Dir = ".";  // the store's directory
  int Key = SweptKey;     // dump --key
  DumpFormat Format = DumpFormat::Tsv;
  bool AllRecords = false;  // dump --all-records
  // --wait[=SECONDS]: wait for a running sweep to let the store go (negative: as long as it
  // takes) instead of refusing at once.
  bool Wait = false;
  double WaitSeconds = -1;
  std::string Journal;  // unmark --journal=FILE (empty: none)
  bool Strip = false;   // unmark --strip
  bool DryRun = false;  // unmark -n: list, write nothing
  std::string Error;    // not empty: a usage error, said in these words
};

// Reads the arguments after the program's name. Never fails; a bad argument sets Error.
StoreCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The usage text of a command (the tool's overview for StoreCommand::None).
const char* UsageText(StoreCommand command);

}  // namespace offsweep
