/*
 * Walks the argument words once with a single cursor, sorting them into operands, long options and
 * groups of letters, and appends what it meets to one OptionReading. ReadOptions looks at the
 * leading dashes and hands the word to ReadLong or ReadLetters, which may move the shared cursor
 * on to consume the next word as an argument. The first fault ends the walk and keeps the entries
 * read before it. Entries hold views into the argument text and pointers into the option table, so
 * both must outlive the reading.
 */
#include "cli/option_reading.h"

namespace offsweep {

namespace {

const KnownOption* OptionNamed(std::span<const KnownOption> known, std::string_view name) {
  for (const KnownOption& option : known) {
    if (option.Name == name) return &option;
  }
  return nullptr;
}

const KnownOption* OptionLettered(std::span<const KnownOption> known, char letter) {
  for (const KnownOption& option : known) {
    // The zero test keeps a NUL character inside a group from matching an option without a short
    // form.
    if (option.Letter != 0 && option.Letter == letter) return &option;
  }
  return nullptr;
}

// The words of the command line and where the reading stands in them.
struct WordCursor {
  const std::vector<std::string_view>& Args;
  size_t At = 0;
  bool HasNext() const { return At + 1 < Args.size(); }
  std::string_view TakeNext() { return Args[++At]; }
};

void Stop(OptionReading& reading, OptionFault fault, std::string_view word) {
  reading.Fault = fault;
  reading.FaultyWord = word;
}

// "--name", "--name=argument" or "--name argument"; false when it stops the reading.
bool ReadLong(std::span<const KnownOption> known, WordCursor& words, OptionReading& reading) {
  const std::string_view word = words.Args[words.At];
  const std::string_view body = word.substr(2);
  const size_t equals = body.find('=');
  // With no "=" the position is npos and the name is the whole body; "--wait=30" gives "wait" and
  // later "30", while "--wait=" gives an empty argument that still counts as written.
  const std::string_view name = body.substr(0, equals);
  const KnownOption* option = OptionNamed(known, name);
  if (option == nullptr) {
    Stop(reading, OptionFault::UnknownName, word);
    return false;
  }
  OptionWord met{option, {}, false};
  if (equals != std::string_view::npos) {
    if (option->Argument == OptionArgument::None) {
      Stop(reading, OptionFault::ArgumentNotAllowed, word);
      reading.FaultyName = name;
      return false;
    }
    met.Argument = body.substr(equals + 1);
    met.HasArgument = true;
  } else if (option->Argument == OptionArgument::Required) {
    if (!words.HasNext()) {
      Stop(reading, OptionFault::NameNeedsArgument, word);
      reading.FaultyName = name;
      return false;
    }
    // The next word is taken whatever it looks like, so even "--" becomes the argument here and
    // does not end the options.
    met.Argument = words.TakeNext();
    met.HasArgument = true;
  }
  reading.Words.push_back(met);
  return true;
}

// A group of short options; one that takes an argument takes the rest of the group, or else
// the next word. An optional argument is never given with the short form.
bool ReadLetters(std::span<const KnownOption> known, WordCursor& words, OptionReading& reading) {
  const std::string_view word = words.Args[words.At];
  for (size_t at = 1; at < word.size(); ++at) {
    const KnownOption* option = OptionLettered(known, word[at]);
    if (option == nullptr) {
      Stop(reading, OptionFault::UnknownLetter, word);
      reading.FaultyLetter = word[at];
      return false;
    }
    OptionWord met{option, {}, false};
    if (option->Argument == OptionArgument::Required) {
      // If n takes no argument and C requires one, "-nCdir" records n, then C with "dir"; "-nC
      // dir" reaches the next word instead.
      if (at + 1 < word.size()) {
        met.Argument = word.substr(at + 1);
      } else if (words.HasNext()) {
        met.Argument = words.TakeNext();
      } else {
        Stop(reading, OptionFault::LetterNeedsArgument, word);
        reading.FaultyLetter = word[at];
        return false;
      }
      met.HasArgument = true;
      // The argument used up the rest of the word, so this ends the loop after the entry is
      // stored.
      at = word.size();
    }
    reading.Words.push_back(met);
  }
  return true;
}

}  // namespace

OptionReading ReadOptions(std::span<const KnownOption> known,
                          const std::vector<std::string_view>& args) {
  OptionReading reading;
  bool optionsEnded = false;
  // TakeNext leaves the cursor on the argument it took, and the increment then steps past it.
  for (WordCursor words{args}; words.At < args.size(); ++words.At) {
    const std::string_view word = args[words.At];
    // The length test comes first so that word[0] and word[1] exist when they are read.
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      reading.Words.push_back(OptionWord{nullptr, word, false});  // "-" and "" are operands
    } else if (word == "--") {
      optionsEnded = true;
    } else if (!(word[1] == '-' ? ReadLong(known, words, reading)
                                : ReadLetters(known, words, reading))) {
      break;
    }
  }
  return reading;
}

std::string GnuFaultText(const OptionReading& reading) {
  const std::string name(reading.FaultyName);
  const std::string letter(1, reading.FaultyLetter);
  switch (reading.Fault) {
    case OptionFault::UnknownName:
      return "unrecognized option '" + std::string(reading.FaultyWord) + "'";
    case OptionFault::UnknownLetter:
      return "invalid option -- '" + letter + "'";
    case OptionFault::ArgumentNotAllowed:
      return "option '--" + name + "' doesn't allow an argument";
    case OptionFault::NameNeedsArgument:
      return "option '--" + name + "' requires an argument";
    case OptionFault::LetterNeedsArgument:
      return "option requires an argument -- '" + letter + "'";
    case OptionFault::None:
      break;
  }
  return {};
}

}  // namespace offsweep
