#include "tools/command_line.h"

#include <charconv>

namespace offsweep {

namespace {

constexpr const char* ToolUsage =
    "Usage: offsweep-store COMMAND [options] [DIR]\n"
    "\n"
    "Checks, lists and counts the store ALLFILES in DIR (default: the current directory),\n"
    "with FILEAREA.DAT in DIR's parent. Every command opens the files for reading only and\n"
    "changes nothing.\n"
    "\n"
    "Commands:\n"
    "  check   verify the data file, the index and the save file\n"
    "  dump    list the entries of a key, or the live records\n"
    "  stats   count records, pages, entries per area and what a sweep would mark\n"
    "\n"
    "offsweep-store COMMAND --help describes a command; --version prints the version.\n";

constexpr const char* CheckUsage =
    "Usage: offsweep-store check [DIR]\n"
    "\n"
    "Verifies the store: the data file's header and free chain, every key's header, free\n"
    "chain and B-tree, and the state of the save file. Prints one line per finding, with its\n"
    "place, then a summary. A problem is what no sound store has; a note is worth knowing.\n"
    "\n"
    "Exit status: 0 no problems, 1 problems found, 2 usage, 3 the store cannot be read.\n";

constexpr const char* DumpUsage =
    "Usage: offsweep-store dump [--key N] [--format tsv|csv|json] [--all-records] [DIR]\n"
    "\n"
    "Lists the entries of key N (default 2) in key order, one line each: record number, key\n"
    "text, area, file name, flags (hex), off line, already marked, description. TSV and CSV\n"
    "start with a header row; JSON gives one object per line. Texts are shown as UTF-8;\n"
    "control bytes appear as \\xNN (\\u00NN in JSON) and a backslash as \\\\.\n"
    "  --all-records   list the live records in record order instead (no key text)\n"
    "\n"
    "Exit status: 0 listed, 1 the store cannot be read or the walk stopped, 2 usage.\n";

constexpr const char* StatsUsage =
    "Usage: offsweep-store stats [DIR]\n"
    "\n"
    "Counts the records (allocated, free, live), the shape of every key (depth, pages, items,\n"
    "fill), the entries of every area (with its name from FILEAREA.DAT), those off line and\n"
    "those already marked, and the entries the next sweep would newly mark.\n"
    "\n"
    "Exit status: 0 counted, 1 the store cannot be read or the walk stopped, 2 usage.\n";

StoreCommand CommandNamed(const std::string& name) {
  if (name == "check") return StoreCommand::Check;
  if (name == "dump") return StoreCommand::Dump;
  if (name == "stats") return StoreCommand::Stats;
  return StoreCommand::None;
}

bool ParseKeyNumber(const std::string& text, int& key) {
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, key);
  return error == std::errc() && stop == end && key >= 1 && key <= 10;
}

}  // namespace

const char* UsageText(StoreCommand command) {
  switch (command) {
    case StoreCommand::Check:
      return CheckUsage;
    case StoreCommand::Dump:
      return DumpUsage;
    case StoreCommand::Stats:
      return StatsUsage;
    case StoreCommand::None:
      break;
  }
  return ToolUsage;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  if (args.empty()) {
    line.Error = "no command given";
    return line;
  }
  const std::string& first = args[0];
  if (first == "--help" || first == "-h") {
    line.Help = true;
    return line;
  }
  if (first == "--version") {
    line.Version = true;
    return line;
  }
  line.Command = CommandNamed(first);
  if (line.Command == StoreCommand::None) {
    line.Error = "unknown command '" + first + "'";
    return line;
  }

  bool dirGiven = false;
  for (size_t i = 1; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    bool hasValue = false;
    if (arg.rfind("--", 0) == 0) {
      const size_t equals = arg.find('=');
      if (equals != std::string::npos) {
        value = arg.substr(equals + 1);
        arg.resize(equals);
        hasValue = true;
      }
    }
    const bool dumpOption = line.Command == StoreCommand::Dump;
    const bool takesValue = dumpOption && (arg == "--key" || arg == "--format");
    if (takesValue && !hasValue) {
      if (i + 1 == args.size()) {
        line.Error = arg + " needs a value";
        return line;
      }
      value = args[++i];
      hasValue = true;
    }
    if (arg == "--help" || arg == "-h") {
      line.Help = true;
    } else if (takesValue && arg == "--key") {
      if (!ParseKeyNumber(value, line.Key)) {
        line.Error = "--key takes a key number from 1 to 10, not '" + value + "'";
        return line;
      }
    } else if (takesValue && arg == "--format") {
      if (value == "tsv") {
        line.Format = DumpFormat::Tsv;
      } else if (value == "csv") {
        line.Format = DumpFormat::Csv;
      } else if (value == "json") {
        line.Format = DumpFormat::Json;
      } else {
        line.Error = "--format takes tsv, csv or json, not '" + value + "'";
        return line;
      }
    } else if (dumpOption && arg == "--all-records" && !hasValue) {
      line.AllRecords = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      line.Error = "unknown option '" + args[i] + "' for " + first;
      return line;
    } else if (dirGiven) {
      line.Error = "more than one directory given";
      return line;
    } else {
      line.Dir = arg;
      dirGiven = true;
    }
  }
  return line;
}

}  // namespace offsweep
