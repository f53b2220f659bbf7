// The command line, read the way GNU tools read theirs: short options that may be grouped
// (-nv), long options written whole (--dry-run, --directory=DIR or --directory DIR), "--"
// before operands. The program takes no operands, so every operand is refused, as is every
// option it does not know; the first refusal, --help or --version met from the left ends
// the reading. Reading touches nothing: the caller acts on the result.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sweep/run_options.h"

namespace offsweep {

enum class CommandAction { Run, ShowHelp, ShowVersion, Refuse };

struct CommandLine {
  CommandAction Action = CommandAction::Run;
  RunOptions Options;
  std::vector<std::string> Directories;  // -C arguments, in order; each is relative to the last
  std::string Complaint;                 // for Refuse: what is wrong, without the program name
};

enum class OptionId { Directory, DryRun, Summary, ExitStatus, Quiet, Wait, Help, Version };

// Whether an option takes an argument: never, always (the next word, or after "="), or only
// when it is written after "=" (--summary=json, --wait=30).
enum class OptionArgument { None, Required, Optional };

// One option the program knows. `Letter` is 0 for an option without a short form.
struct KnownOption {
  OptionId Id;
  char Letter;
  std::string_view Name;  // the long form, without "--"
  OptionArgument Argument;
};
extern const KnownOption KnownOptions[8];

// Reads the arguments after the program name.
CommandLine ReadCommandLine(const std::vector<std::string_view>& args);

}  // namespace offsweep
