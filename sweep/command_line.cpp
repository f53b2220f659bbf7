#include "sweep/command_line.h"

#include "cli/seconds_argument.h"

namespace offsweep {

const KnownOption KnownOptions[8] = {
    {OptionId::Directory, 'C', "directory", OptionArgument::Required},
    {OptionId::DryRun, 'n', "dry-run", OptionArgument::None},
    {OptionId::Summary, 'v', "summary", OptionArgument::Optional},
    {OptionId::ExitStatus, 0, "exit-status", OptionArgument::None},
    {OptionId::Quiet, 'q', "quiet", OptionArgument::None},
    {OptionId::Wait, 0, "wait", OptionArgument::Optional},
    {OptionId::Help, 'h', "help", OptionArgument::None},
    {OptionId::Version, 'V', "version", OptionArgument::None},
};

namespace {

// Long names are taken whole: an abbreviation is refused like any other unknown word, so a
// typo never turns into another option.
const KnownOption* OptionNamed(std::string_view name) {
  for (const KnownOption& option : KnownOptions) {
    if (option.Name == name) return &option;
  }
  return nullptr;
}

const KnownOption* OptionLettered(char letter) {
  for (const KnownOption& option : KnownOptions) {
    if (option.Letter != 0 && option.Letter == letter) return &option;
  }
  return nullptr;
}

void Refuse(CommandLine& line, std::string complaint) {
  line.Action = CommandAction::Refuse;
  line.Complaint = std::move(complaint);
}

// Applies a known option (with its argument, if it takes one; `hasArgument` tells an optional
// one given from one left out). False when it ends the reading, or refuses it.
bool Apply(CommandLine& line, const KnownOption& option, std::string_view argument,
           bool hasArgument) {
  switch (option.Id) {
    case OptionId::Directory:
      line.Directories.emplace_back(argument);
      return true;
    case OptionId::DryRun:
      line.Options.DryRun = true;
      return true;
    case OptionId::Summary:
      if (!hasArgument || argument == "text") {
        line.Options.Summary = true;
      } else if (argument == "json") {
        line.Options.SummaryJson = true;
      } else {
        Refuse(line, "invalid argument '" + std::string(argument) +
                         "' for '--summary' (valid arguments are 'text' and 'json')");
        return false;
      }
      return true;
    case OptionId::Quiet:
      line.Options.Quiet = true;
      return true;
    case OptionId::Wait:
      line.Options.WaitForLock = true;
      line.Options.WaitSeconds = -1;
      if (hasArgument && !ReadSeconds(argument, line.Options.WaitSeconds)) {
        Refuse(line, "invalid number of seconds '" + std::string(argument) + "' for '--wait'");
        return false;
      }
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
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const bool hasNext = i + 1 < args.size();
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      Refuse(line, "unexpected argument '" + std::string(arg) + "'");
      return line;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg[1] == '-') {
      const std::string_view body = arg.substr(2);
      const size_t equals = body.find('=');
      const std::string_view name = body.substr(0, equals);
      const KnownOption* option = OptionNamed(name);
      if (option == nullptr) {
        Refuse(line, "unrecognized option '" + std::string(arg) + "'");
        return line;
      }
      std::string_view argument;
      const bool hasArgument =
          equals != std::string_view::npos || option->Argument == OptionArgument::Required;
      if (equals != std::string_view::npos) {
        if (option->Argument == OptionArgument::None) {
          Refuse(line, "option '--" + std::string(name) + "' doesn't allow an argument");
          return line;
        }
        argument = body.substr(equals + 1);
      } else if (option->Argument == OptionArgument::Required) {
        if (!hasNext) {
          Refuse(line, "option '--" + std::string(name) + "' requires an argument");
          return line;
        }
        argument = args[++i];
      }
      if (!Apply(line, *option, argument, hasArgument)) return line;
      continue;
    }
    // A group of short options; one that takes an argument takes the rest of the group, or
    // else the next argument. An optional argument is never given with the short form.
    for (size_t at = 1; at < arg.size(); ++at) {
      const KnownOption* option = OptionLettered(arg[at]);
      if (option == nullptr) {
        Refuse(line, "invalid option -- '" + std::string(1, arg[at]) + "'");
        return line;
      }
      std::string_view argument;
      const bool takesArgument = option->Argument == OptionArgument::Required;
      if (takesArgument) {
        if (at + 1 < arg.size()) {
          argument = arg.substr(at + 1);
        } else if (hasNext) {
          argument = args[++i];
        } else {
          Refuse(line, "option requires an argument -- '" + std::string(1, arg[at]) + "'");
          return line;
        }
        at = arg.size();
      }
      if (!Apply(line, *option, argument, takesArgument)) return line;
    }
  }
  return line;
}

}  // namespace offsweep
