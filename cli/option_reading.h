// A command line read the way GNU tools read theirs, from a program's table of the options it
// knows: short options that may be grouped (-nv), long options written whole (--dry-run,
// --directory=DIR or --directory DIR), operands anywhere, and "--" after which every word is an
// operand. A long name is never abbreviated: "--dry" is refused like any other unknown word,
// so that a typo never turns into another option. Reading touches nothing and keeps no state;
// the program acts on what was read and words any fault itself.
//
// The standard getopt_long is not used: it takes abbreviations, keeps its state in globals
// that are reset differently from one C library to the next, and reports the same fault with
// different codes on glibc and on mingw-w64, so that its result would have to be read again
// from the words to say what was wrong.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace offsweep {

// Whether an option takes an argument: never, always (the next word, or after "="; the rest of
// a group of short options), or only when it is written after "=" (--summary=json, --wait=30).
enum class OptionArgument { None, Required, Optional };

// One option a program knows. `Id` is the program's own number for it; `Letter` is 0 for an
// option without a short form.
struct KnownOption {
  int Id;
  char Letter;
  std::string_view Name;  // the long form, without "--"
  OptionArgument Argument;
};

// One thing met on the command line: an option with its argument, or an operand.
struct OptionWord {
  const KnownOption* Option = nullptr;  // nullptr: an operand
  std::string_view Argument;            // the option's argument, or the operand itself
  bool HasArgument = false;             // always for Required; for Optional, "=" was written
};

enum class OptionFault {
  None,
  UnknownName,         // --x, --dry (FaultyWord)
  UnknownLetter,       // -x, -nx (FaultyLetter)
  ArgumentNotAllowed,  // --dry-run=yes (FaultyName)
  NameNeedsArgument,   // --directory at the end (FaultyName)
  LetterNeedsArgument  // -C at the end (FaultyLetter)
};

struct OptionReading {
  std::vector<OptionWord> Words;  // in the order written, up to the first fault
  OptionFault Fault = OptionFault::None;
  std::string_view FaultyWord;  // the whole argument the fault lies in, as written
  std::string_view FaultyName;  // the long option's name, without "--" and "=..."
  char FaultyLetter = 0;
};

// Reads `args` (the words after the program's name) against `known`, to the end or to the
// first fault.
OptionReading ReadOptions(std::span<const KnownOption> known,
                          const std::vector<std::string_view>& args);

// A fault in the words GNU tools use ("unrecognized option '--x'", "invalid option -- 'x'",
// "option '--dry-run' doesn't allow an argument", ...); empty for OptionFault::None.
std::string GnuFaultText(const OptionReading& reading);

}  // namespace offsweep
