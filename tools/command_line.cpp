#include "tools/command_line.h"

#include <charconv>

#include "cli/seconds_argument.h"

namespace offsweep {

namespace {

constexpr const char* ToolUsage =
    "Usage: offsweep-store COMMAND [options] [DIR]\n"
    "\n"
    "Checks, lists and counts the store ALLFILES in DIR (default: the current\n"
    "directory), with FILEAREA.DAT in DIR's parent. Every command opens the files for\n"
    "reading only and changes nothing. While a sweep runs on the store, a command\n"
    "refuses (exit status 4), or waits with --wait[=SECONDS].\n"
    "\n"
    "Commands:\n"
    "  check   verify the data file, the index, the save file and FILEAREA.DAT\n"
    "  dump    list the entries of a key, or the live records\n"
    "  stats   count records, pages, entries per area and what a sweep would mark\n"
    "\n"
    "offsweep-store COMMAND --help describes a command; -V, --version prints the\n"
    "version.\n";

constexpr const char* CheckUsage =
    "Usage: offsweep-store check [--wait[=SECONDS]] [DIR]\n"
    "\n"
    "Verifies the store: the data file's header and free chain, every key's header,\n"
    "free chain and B-tree, the state of the save file, and ../FILEAREA.DAT. Prints\n"
    "one line per finding, with its place, then a summary. A problem is what no\n"
    "sound store has (or what keeps the sweep from starting); a note is worth\n"
    "knowing.\n"
    "\n"
    "Exit status: 0 no problems, 1 problems found, 2 usage, 3 the store cannot be\n"
    "read (a file missing or unreadable, or the output not written), 4 in use.\n";

constexpr const char* DumpUsage =
    "Usage: offsweep-store dump [--key N] [--format tsv|csv|json] [--all-records]\n"
    "                           [--wait[=SECONDS]] [DIR]\n"
    "\n"
    "Lists the entries of key N (default 2) in key order, one line each: record\n"
    "number, key text, area, file name, flags (hex), off line, already marked,\n"
    "description. TSV and CSV start with a header row; JSON gives one object per\n"
    "line. Texts are UTF-8 (bytes above 127 as the screen shows them). TSV shows a\n"
    "control byte as \\xNN and a backslash as \\\\; CSV (RFC 4180) quotes instead\n"
    "and escapes nothing; JSON escapes as JSON does.\n"
    "  --all-records   list the live records in record order instead (no key text)\n"
    "\n"
    "Exit status: 0 listed, 1 the store cannot be read or the walk stopped, 2 usage,\n"
    "4 in use.\n";

constexpr const char* StatsUsage =
    "Usage: offsweep-store stats [--wait[=SECONDS]] [DIR]\n"
    "\n"
    "Counts the records (allocated, free, live), the shape of every key (depth,\n"
    "pages, items, fill), the entries of every area (with its name from\n"
    "FILEAREA.DAT), those off line and those already marked, and the entries the\n"
    "next sweep would newly mark.\n"
    "\n"
    "Exit status: 0 counted, 1 the store cannot be read or the walk stopped,\n"
    "2 usage, 4 in use.\n";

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
  if (first == "--version" || first == "-V") {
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
    } else if (arg == "--version" || arg == "-V") {
      line.Version = true;
    } else if (arg == "--wait") {
      line.Wait = true;
      line.WaitSeconds = -1;
      if (hasValue && !ReadSeconds(value, line.WaitSeconds)) {
        line.Error = "--wait takes a number of seconds, not '" + value + "'";
        return line;
      }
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
