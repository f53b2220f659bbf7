/*
 * Turns the argument words into a CommandLine value. ReadOptions splits the words against
 * KnownOptions, then Apply takes them one by one, from the left, and writes into the result until
 * one of them ends the reading. Settings made before that point stay in the result, so the caller
 * has to look at Action before using Options.
 */
#include "sweep/command_line.h"

#include "cli/seconds_argument.h"

namespace offsweep {

namespace {

constexpr int Id(OptionId id) { return static_cast<int>(id); }

}  // namespace

// The Id ties a row to its case in Apply, so the order of the rows need not follow the enum; a new
// option needs a row, an enum value and a case, and the array size here and in the header.
constexpr KnownOption KnownOptions[9] = {
    {Id(OptionId::Directory), 'C', "directory", OptionArgument::Required},
    {Id(OptionId::DryRun), 'n', "dry-run", OptionArgument::None},
    {Id(OptionId::Summary), 'v', "summary", OptionArgument::Optional},
    {Id(OptionId::ExitStatus), 0, "exit-status", OptionArgument::None},
    {Id(OptionId::Quiet), 'q', "quiet", OptionArgument::None},
    {Id(OptionId::Wait), 0, "wait", OptionArgument::Optional},
    {Id(OptionId::Journal), 0, "journal", OptionArgument::Required},
    {Id(OptionId::Help), 'h', "help", OptionArgument::None},
    {Id(OptionId::Version), 'V', "version", OptionArgument::None},
};

namespace {

void Refuse(CommandLine& line, std::string complaint) {
  line.Action = CommandAction::Refuse;
  line.Complaint = std::move(complaint);
}

// Applies one word read: an operand is refused, an option sets what it names. False when it
// ends the reading (--help, --version, a refusal).
bool Apply(CommandLine& line, const OptionWord& word) {
  if (word.Option == nullptr) {
    Refuse(line, "unexpected argument '" + std::string(word.Argument) + "'");
    return false;
  }
  switch (static_cast<OptionId>(word.Option->Id)) {
    case OptionId::Directory:
      // Repeated options add up here, whereas a second --journal replaces the first name.
      line.Directories.emplace_back(word.Argument);
      return true;
    case OptionId::DryRun:
      line.Options.DryRun = true;
      return true;
    case OptionId::Summary:
      // Text and JSON set separate flags, so giving both forms leaves both set.
      if (!word.HasArgument || word.Argument == "text") {
        line.Options.Summary = true;
      } else if (word.Argument == "json") {
        line.Options.SummaryJson = true;
      } else {
        Refuse(line, "invalid argument '" + std::string(word.Argument) +
                         "' for '--summary' (valid arguments are 'text' and 'json')");
        return false;
      }
      return true;
    case OptionId::Quiet:
      line.Options.Quiet = true;
      return true;
    case OptionId::Wait:
      line.Options.WaitForLock = true;
      // Set before the argument is looked at, so that a bare --wait keeps -1 even after an earlier
      // one with a number: --wait=5 --wait ends with -1.
      line.Options.WaitSeconds = -1;
      if (word.HasArgument && !ReadSeconds(word.Argument, line.Options.WaitSeconds)) {
        Refuse(line, "invalid number of seconds '" + std::string(word.Argument) + "' for '--wait'");
        return false;
      }
      return true;
    case OptionId::Journal:
      // An argument can be present and still empty, as in --journal= with nothing after it.
      if (word.Argument.empty()) {
        Refuse(line, "option '--journal' needs a file name");
        return false;
      }
      line.Options.Journal = true;
      line.Options.JournalName = std::string(word.Argument);
      return true;
    case OptionId::ExitStatus:
      line.Options.ExitStatus = true;
      return true;
    case OptionId::Help:
      line.Action = CommandAction::ShowHelp;
      return false;
    case OptionId::Version:
      line.Action = CommandAction::ShowVersion;
      return false;
  }
  return true;
}

}  // namespace

CommandLine ReadCommandLine(const std::vector<std::string_view>& args) {
  CommandLine line;
  const OptionReading reading = ReadOptions(KnownOptions, args);
  for (const OptionWord& word : reading.Words) {
    if (!Apply(line, word)) return line;
  }
  // Looked at only when no word ended the reading, so a --help already applied is returned even if
  // a fault was found as well.
  if (reading.Fault != OptionFault::None) Refuse(line, GnuFaultText(reading));
  return line;
}

}  // namespace offsweep
