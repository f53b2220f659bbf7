// The program's command line, read as GNU tools read theirs (cli/option_reading.h). The
// program takes no operands, so every operand is refused, as is every option it does not
// know; the first refusal, --help or --version met from the left ends the reading, and a
// refusal is worded as GNU tools word it. Reading touches nothing: the caller acts on the
// result.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/option_reading.h"
#include "sweep/run_options.h"

namespace offsweep {

enum class CommandAction { Run, ShowHelp, ShowVersion, Refuse };

struct CommandLine {
  CommandAction Action = CommandAction::Run;
  RunOptions Options;
  std::vector<std::string> Directories;  // -C arguments, in order; each is relative to the last
  std::string Complaint;                 // for Refuse: what is wrong, without the program name
};

enum class OptionId { Directory, DryRun, Summary, ExitStatus, Quiet, Wait, Journal, Help, Version };

// The options the program knows, each with its OptionId as its Id.
extern const KnownOption KnownOptions[9];

// Reads the arguments after the program name.
CommandLine ReadCommandLine(const std::vector<std::string_view>& args);

}  // namespace offsweep
