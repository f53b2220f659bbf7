/*
 * Turns the argument strings into one StoreCommandLine record and hands out the usage texts.
 * ParseCommandLine takes the first argument as the command, picks that command's option table with
 * OptionsOf, and lets ReadOptions split the remaining words against it. Apply then stores the
 * options read in the record, in the order given, and a word that is no option becomes the
 * directory. The first thing refused puts its message in Error and ends the parse, so the other
 * fields may be half filled and a caller has to look at Error first.
 */
#include "tools/command_line.h"

#include <charconv>
#include <span>
#include <string_view>

#include "cli/option_reading.h"
#include "cli/seconds_argument.h"
#include "engine/engine.h"

namespace offsweep {

namespace {

// UsageText returns this text for StoreCommand::None, so it answers a bare --help as well as a
// missing or unknown command.
constexpr const char* ToolUsage =
    "Usage: offsweep-store COMMAND [options] [DIR]\n"
    "\n"
    "Checks, lists and counts the store ALLFILES in DIR (default: the current\n"
    "directory), with FILEAREA.DAT in DIR's parent. Every command but unmark opens\n"
    "the files for reading only and changes nothing. While a sweep runs on the store,\n"
    "a command refuses (exit status 3), or waits with --wait[=SECONDS]. The exit\n"
    "statuses are offsweep's: 0 done, 1 problems found or stopped part way, 2 usage,\n"
    "3 the store cannot be read at all.\n"
    "\n"
    "Commands:\n"
    "  check   verify the data file, the index, the save file and FILEAREA.DAT\n"
    "  dump    list the entries of a key, or the live records\n"
    "  stats   count records, pages, entries per area and what a sweep would mark\n"
    "  unmark  take the off-line mark back from entries that are on line again\n"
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
    "Exit status: 0 no problems, 1 problems found (or the report not written),\n"
    "2 usage, 3 the store cannot be read (a file missing or refused, or in use).\n";

// The doubled backslashes are C++ escapes: the user sees \xNN for a control byte and two
// backslashes for one. The default key named here is the initial value of StoreCommandLine::Key,
// so a change to one needs the other.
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
    "Exit status: 0 listed, 1 the walk stopped part way, 2 usage, 3 the store cannot\n"
    "be read (a file missing or refused, a save file awaiting replay, or in use).\n";

constexpr const char* StatsUsage =
    "Usage: offsweep-store stats [--wait[=SECONDS]] [DIR]\n"
    "\n"
    "Counts the records (allocated, free, live), the shape of every key (depth,\n"
    "pages, items, fill), the entries of every area (with its name from\n"
    "FILEAREA.DAT), those off line and those already marked, and the entries the\n"
    "next sweep would newly mark.\n"
    "\n"
    "Exit status: 0 counted, 1 the walk stopped part way, 2 usage, 3 the store\n"
    "cannot be read (a file missing or refused, a save file awaiting replay, or in\n"
    "use).\n";

constexpr const char* UnmarkUsage =
    "Usage: offsweep-store unmark [--journal=FILE] [--strip] [-n] [--wait[=SECONDS]]\n"
    "                             [DIR]\n"
    "\n"
    "Takes the off-line mark back from every entry of key 2 that carries it while its\n"
    "flag says the file is on line. An entry whose line in FILE (the journal that\n"
    "offsweep --journal=FILE wrote) names the same record, area and file name, and\n"
    "whose description still holds the bytes the mark wrote, gets its old description\n"
    "back byte for byte. Any other is listed and left as it is, or with --strip has\n"
    "the mark taken off (the description cut to 48 characters, trailing spaces\n"
    "dropped). One line per entry says what was done; a summary follows. The store is\n"
    "held as a sweep holds it, and written as safely: the characters first, a\n"
    "commit, then the length bytes.\n"
    "  --journal=FILE  the journal (a relative name is taken from the current\n"
    "                  directory)\n"
    "  --strip         take the mark off the entries the journal cannot restore\n"
    "  -n, --dry-run   list what would be done; write nothing\n"
    "\n"
    "Exit status: 0 done (entries left are listed), 1 the store or the journal\n"
    "cannot be read, or a write failed, 2 usage, 3 in use.\n";

// Matches the whole word, case included: "dump" is found, "Dump" and "du" are not. None is the
// answer for a word not found, which ParseCommandLine turns into an error.
StoreCommand CommandNamed(const std::string& name) {
  if (name == "check") return StoreCommand::Check;
  if (name == "dump") return StoreCommand::Dump;
  if (name == "stats") return StoreCommand::Stats;
  if (name == "unmark") return StoreCommand::Unmark;
  return StoreCommand::None;
}

// The values travel through the option tables as plain integers and come back in Apply. They have
// to differ from one another, but their order carries no meaning.
enum class ToolOption { Help, Version, Wait, Key, Format, AllRecords, Journal, Strip, DryRun };

// Converts to the integer form the tables hold; Apply casts it back to ToolOption.
constexpr int Id(ToolOption id) { return static_cast<int>(id); }

// Every command takes the first three; dump takes all.
constexpr KnownOption ToolOptions[] = {
    {Id(ToolOption::Help), 'h', "help", OptionArgument::None},
    {Id(ToolOption::Version), 'V', "version", OptionArgument::None},
    {Id(ToolOption::Wait), 0, "wait", OptionArgument::Optional},
    {Id(ToolOption::Key), 0, "key", OptionArgument::Required},
    {Id(ToolOption::Format), 0, "format", OptionArgument::Required},
    {Id(ToolOption::AllRecords), 0, "all-records", OptionArgument::None},
};
// Counts from the start of ToolOptions, so help, version and wait have to stay its first three
// rows. A row put in before them would be offered to check and stats and would push wait out.
constexpr size_t OptionsOfEveryCommand = 3;
// Takes the shared rows by index, so their names and letters are written once. The same first
// three positions of ToolOptions are relied on here.
constexpr KnownOption UnmarkOptions[] = {
    ToolOptions[0],
    ToolOptions[1],
    ToolOptions[2],
    {Id(ToolOption::Journal), 0, "journal", OptionArgument::Required},
    {Id(ToolOption::Strip), 0, "strip", OptionArgument::None},
    {Id(ToolOption::DryRun), 'n', "dry-run", OptionArgument::None},
};

// The spans look into constant arrays that last as long as the program, so the caller may keep
// them. Check and stats get just the shared rows, which is why --key after check is an unknown
// option.
std::span<const KnownOption> OptionsOf(StoreCommand command) {
  if (command == StoreCommand::Dump) return ToolOptions;
  if (command == StoreCommand::Unmark) return UnmarkOptions;
  return std::span(ToolOptions).first(OptionsOfEveryCommand);
}

// Accepts a whole decimal number in range and nothing around it. "2x" is refused because reading
// stops at the x, before the end; an empty text or a number too large for int comes back as an
// error. A refused number may already be stored in key, as 0 is for "0", so the result has to be
// checked before key is used.
bool ParseKeyNumber(std::string_view text, int& key) {
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, key);
  return error == std::errc() && stop == end && key >= 1 && key <= MaxKeys;
}

// The tool's words for what the reading stopped at.
std::string FaultText(const OptionReading& reading, const std::string& command) {
  // Called when the reading has stopped at a fault. The two missing-value faults have words of
  // their own, and any other fault is worded as an unknown option.
  switch (reading.Fault) {
    case OptionFault::NameNeedsArgument:
      return "--" + std::string(reading.FaultyName) + " needs a value";
    case OptionFault::LetterNeedsArgument:
      return "-" + std::string(1, reading.FaultyLetter) + " needs a value";
    default:
      return "unknown option '" + std::string(reading.FaultyWord) + "' for " + command;
  }
}

// Applies one option read; false, with Error set, for a value the option refuses.
bool Apply(StoreCommandLine& line, const OptionWord& word) {
  const std::string value(word.Argument);
  switch (static_cast<ToolOption>(word.Option->Id)) {
    case ToolOption::Help:
      line.Help = true;
      return true;
    case ToolOption::Version:
      line.Version = true;
      return true;
    case ToolOption::Wait:
      line.Wait = true;
      // Set back before the argument is read, so the last --wait counts: "--wait=5 --wait" waits
      // without limit.
      line.WaitSeconds = -1;
      // HasArgument decides whether there is a number to read, so a plain --wait keeps the -1.
      if (word.HasArgument && !ReadSeconds(value, line.WaitSeconds)) {
        line.Error = "--wait takes a number of seconds, not '" + value + "'";
        return false;
      }
      return true;
    case ToolOption::Key:
      if (!ParseKeyNumber(value, line.Key)) {
        line.Error = "--key takes a key number from 1 to " + std::to_string(MaxKeys) + ", not '" +
                     value + "'";
        return false;
      }
      return true;
    case ToolOption::Format:
      if (value == "tsv") {
        line.Format = DumpFormat::Tsv;
      } else if (value == "csv") {
        line.Format = DumpFormat::Csv;
      } else if (value == "json") {
        line.Format = DumpFormat::Json;
      } else {
        line.Error = "--format takes tsv, csv or json, not '" + value + "'";
        return false;
      }
      return true;
    case ToolOption::AllRecords:
      line.AllRecords = true;
      return true;
    case ToolOption::Journal:
      // An empty Journal means that none was given, so an empty name has to be refused here or it
      // would pass for no journal.
      if (value.empty()) {
        line.Error = "--journal takes a file name";
        return false;
      }
      line.Journal = value;
      return true;
    case ToolOption::Strip:
      line.Strip = true;
      return true;
    case ToolOption::DryRun:
      line.DryRun = true;
      return true;
  }
  // The cases above all return, so this line is reached just by an Id outside the enumeration.
  return true;
}

}  // namespace

// Returns pointers to constant text, which the caller must not free. After a bad option the
// command is already set, so "dump --key 0" brings up the usage of dump rather than that of the
// tool.
const char* UsageText(StoreCommand command) {
  switch (command) {
    case StoreCommand::Check:
      return CheckUsage;
    case StoreCommand::Dump:
      return DumpUsage;
    case StoreCommand::Stats:
      return StatsUsage;
    case StoreCommand::Unmark:
      return UnmarkUsage;
    case StoreCommand::None:
      break;
  }
  return ToolUsage;
}

StoreCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  StoreCommandLine line;
  if (args.empty()) {
    line.Error = "no command given";
    return line;
  }
  const std::string& first = args[0];
  // Looked at before the command names. Command stays None, which selects the tool's usage, and
  // the arguments that follow are not examined.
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

  // The views point into the strings of args without copying them, so args has to stay unchanged
  // while reading is in use.
  const std::vector<std::string_view> words(args.begin() + 1, args.end());
  const OptionReading reading = ReadOptions(OptionsOf(line.Command), words);
  bool dirGiven = false;
  // Words are applied from left to right, so a repeated option overwrites its earlier value:
  // "--key 1 --key 3" leaves 3.
  for (const OptionWord& word : reading.Words) {
    if (word.Option != nullptr) {
      if (!Apply(line, word)) return line;
    } else if (dirGiven) {
      // The flag is needed because Dir starts as "." and a user may also give "." outright;
      // comparing Dir with its default would let ". other" through.
      line.Error = "more than one directory given";
      return line;
    } else {
      line.Dir = word.Argument;
      dirGiven = true;
    }
  }
  // Left until the words already read are applied, so a bad value before the fault is reported in
  // its place: "dump --key 0 --bogus" complains about the key.
  if (reading.Fault != OptionFault::None) line.Error = FaultText(reading, first);
  return line;
}

}  // namespace offsweep
