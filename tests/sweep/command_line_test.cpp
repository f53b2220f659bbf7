// Reading the command line: what each accepted form sets, where the reading stops, and that
// the help text fits 80 columns and names every option. (What a refusal does to the files is
// shown through the binary, in tests/e2e.)
#include "sweep/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sweep/help_text.h"

using namespace offsweep;

namespace {

// One command line and all it should set. The directories are in the order given, since the
// reading appends them.
struct Accepted {
  std::vector<std::string_view> Args;
  CommandAction Action;
  bool DryRun, Summary, ExitStatus;
  std::vector<std::string> Directories;
};

// Letters may share a word, and a letter that takes an argument uses up the rest of it: "-vnCdir"
// sets two flags and then the directory "dir". Help or version ends the reading at once, so
// "--bogus" after "--help" is not refused, while the dry run set before it stays set.
TEST(CommandLineReadingTest, AcceptedFormsSetWhatTheyName) {
  using enum CommandAction;
  const Accepted cases[] = {
      {{}, Run, false, false, false, {}},
      {{"-n"}, Run, true, false, false, {}},
      {{"--dry-run", "--summary", "--exit-status"}, Run, true, true, true, {}},
      {{"-nv"}, Run, true, true, false, {}},
      {{"-vnCdir"}, Run, true, true, false, {"dir"}},
      {{"-C", "a", "--directory=b", "--directory", "c", "-Cd"},
       Run,
       false,
       false,
       false,
       {"a", "b", "c", "d"}},
      {{"-C", "-n"}, Run, false, false, false, {"-n"}},  // an option's argument is taken whole
      {{"--directory="}, Run, false, false, false, {""}},
      {{"--"}, Run, false, false, false, {}},
      {{"-n", "--help", "--bogus"}, ShowHelp, true, false, false, {}},
      {{"-Vh"}, ShowVersion, false, false, false, {}},
  };
  for (const Accepted& c : cases) {
    std::string title;
    // Brackets around each word keep an empty argument, or one with blanks, visible in a failure
    // message.
    for (std::string_view arg : c.Args) title += "[" + std::string(arg) + "] ";
    SCOPED_TRACE(title);
    const CommandLine line = ReadCommandLine(c.Args);
    EXPECT_EQ(line.Action, c.Action);
    EXPECT_EQ(line.Options.DryRun, c.DryRun);
    EXPECT_EQ(line.Options.Summary, c.Summary);
    EXPECT_EQ(line.Options.ExitStatus, c.ExitStatus);
    EXPECT_EQ(line.Directories, c.Directories);
    // An accepted line has no complaint, even when words after the stopping point would have
    // earned one.
    EXPECT_EQ(line.Complaint, "");
  }
}

TEST(CommandLineReadingTest, OptionsForUnattendedRuns) {
  struct UnattendedCase {
    std::vector<std::string_view> Args;
    bool Summary, SummaryJson, Quiet, Wait;
    // -1 means that no time limit was given; it is also the value when there is no wait at all, so
    // the Wait flag has to tell the two apart.
    double WaitSeconds;
  };
  // The text summary and the JSON summary are separate switches: "-qv" with "--summary=json" turns
  // on both, and quiet turns off neither. A later bare "--wait" drops the 5 seconds of an earlier
  // one and returns to -1.
  const UnattendedCase cases[] = {
      {{"-q"}, false, false, true, false, -1},
      {{"--quiet", "--summary=text"}, true, false, true, false, -1},
      {{"--summary=json"}, false, true, false, false, -1},
      {{"-qv", "--summary=json"}, true, true, true, false, -1},
      {{"--wait"}, false, false, false, true, -1},
      {{"--wait=30"}, false, false, false, true, 30},
      {{"--wait=0.25"}, false, false, false, true, 0.25},
      {{"--wait=0"}, false, false, false, true, 0},
      {{"--wait=5", "--wait"}, false, false, false, true, -1},  // the last one counts
  };
  for (const UnattendedCase& c : cases) {
    std::string title;
    for (std::string_view arg : c.Args) title += "[" + std::string(arg) + "] ";
    SCOPED_TRACE(title);
    const CommandLine line = ReadCommandLine(c.Args);
    // A refused line stops the test here and shows its complaint, before its options are compared.
    ASSERT_EQ(line.Action, CommandAction::Run) << line.Complaint;
    EXPECT_EQ(line.Options.Summary, c.Summary);
    EXPECT_EQ(line.Options.SummaryJson, c.SummaryJson);
    EXPECT_EQ(line.Options.Quiet, c.Quiet);
    EXPECT_EQ(line.Options.WaitForLock, c.Wait);
    // Compared exactly; the values in the table, 0.25 among them, have exact binary forms.
    EXPECT_EQ(line.Options.WaitSeconds, c.WaitSeconds);
  }
}

// What the reading itself refuses, beyond the refusals the binary is run with in tests/e2e:
// no prefix of a long name is taken for it, whatever the option takes; a flag given an
// argument after "=" is refused even when it is --help; after "--" every word, "--" too, is
// an operand; a required argument is the next word whatever it looks like.
TEST(CommandLineReadingTest, RefusalsOfTheReadingItself) {
  struct RefusedCase {
    std::vector<std::string_view> Args;
    std::string Complaint;
  };
  // A long option's complaint quotes the word with its argument when the name is unknown, but the
  // name alone when the argument is at fault. A short option's complaint quotes just the letter.
  // An empty journal name is refused, although "--directory=" with nothing after it is accepted.
  const RefusedCase cases[] = {
      {{"--dir=x"}, "unrecognized option '--dir=x'"},
      {{"--direct", "x"}, "unrecognized option '--direct'"},
      {{"--summ=json"}, "unrecognized option '--summ=json'"},
      {{"--wai"}, "unrecognized option '--wai'"},
      {{"--exit"}, "unrecognized option '--exit'"},
      {{"--dry-runs"}, "unrecognized option '--dry-runs'"},
      {{"---dry-run"}, "unrecognized option '---dry-run'"},
      {{"--=x"}, "unrecognized option '--=x'"},
      {{"--help=x"}, "option '--help' doesn't allow an argument"},
      {{"--version="}, "option '--version' doesn't allow an argument"},
      {{"--exit-status="}, "option '--exit-status' doesn't allow an argument"},
      {{"-n", "--", "--"}, "unexpected argument '--'"},
      {{"--", "--help"}, "unexpected argument '--help'"},
      {{"-qn", "-nC"}, "option requires an argument -- 'C'"},
      {{"-nxV"}, "invalid option -- 'x'"},  // the first refusal from the left, as in a word
      {{"-v=json"}, "invalid option -- '='"},
      {{"-C", "a", "b"}, "unexpected argument 'b'"},
      {{"--journal="}, "option '--journal' needs a file name"},
      {{"--journal"}, "option '--journal' requires an argument"},
      {{"--journ=x"}, "unrecognized option '--journ=x'"},
  };
  for (const RefusedCase& c : cases) {
    std::string title;
    for (std::string_view arg : c.Args) title += "[" + std::string(arg) + "] ";
    SCOPED_TRACE(title);
    const CommandLine line = ReadCommandLine(c.Args);
    // A refusal is an action of its own, so a caller can tell it from a run without looking at the
    // complaint.
    EXPECT_EQ(line.Action, CommandAction::Refuse);
    EXPECT_EQ(line.Complaint, c.Complaint);
  }
}

TEST(CommandLineReadingTest, TheJournalIsTheFileNamed) {
  // The first pair spells out its type so that the braced list has one to deduce. The views in it
  // point at string literals, which outlive the loop. As with the wait, the last of two journals
  // counts, and "-n" after "--journal" is a file name and not a dry run.
  for (const auto& [args, name] : {std::pair<std::vector<std::string_view>, std::string>{
                                       {"--journal=/var/MARKS"}, "/var/MARKS"},
                                   {{"--journal", "-n"}, "-n"},
                                   {{"--journal=a", "--journal=b"}, "b"}}) {
    const CommandLine line = ReadCommandLine(args);
    EXPECT_EQ(line.Action, CommandAction::Run) << line.Complaint;
    EXPECT_TRUE(line.Options.Journal);
    EXPECT_EQ(line.Options.JournalName, name);
  }
  // Without the option the flag stays off; the name by itself is not what switches the journal on.
  EXPECT_FALSE(ReadCommandLine({}).Options.Journal);
}

TEST(CommandLineReadingTest, ARequiredArgumentIsTheNextWordWhateverItIs) {
  // "--" ends the options only where a new option could start. Straight after "-C" it is the
  // directory's name, while in the last row, after "a", it closes the options and adds nothing. In
  // "--directory=a=b" the first equals sign separates and the second belongs to the name.
  const std::pair<std::vector<std::string_view>, std::vector<std::string>> cases[] = {
      {{"-C", "--"}, {"--"}}, {{"--directory", "--help"}, {"--help"}}, {{"-nC", "-"}, {"-"}},
      {{"-C", ""}, {""}},     {{"--directory=a=b"}, {"a=b"}},          {{"-C", "a", "--"}, {"a"}},
  };
  for (const auto& [args, directories] : cases) {
    const CommandLine line = ReadCommandLine(args);
    EXPECT_EQ(line.Action, CommandAction::Run) << line.Complaint;
    EXPECT_EQ(line.Directories, directories);
  }
}

TEST(CommandLineReadingTest, HelpFitsEightyColumnsAndNamesEveryOption) {
  std::istringstream lines{std::string(HelpText)};
  for (std::string line; std::getline(lines, line);) {
    // The size counts bytes, which equals columns as long as the help text is plain ASCII.
    EXPECT_LE(line.size(), 80u) << line;
  }
  // Walks the table of options, so an option added there without a line in the help text fails
  // this test.
  for (const KnownOption& option : KnownOptions) {
    const std::string name = "--" + std::string(option.Name);
    // The form after the name has to match how the argument is taken: "=" for a required one, "[="
    // for an optional one, and a blank for none. The blank also keeps a name from matching as the
    // start of a longer one.
    const std::string written = option.Argument == OptionArgument::Required   ? name + "="
                                : option.Argument == OptionArgument::Optional ? name + "[="
                                                                              : name + " ";
    EXPECT_NE(HelpText.find(written), std::string::npos) << name;
    // A letter of 0 marks an option with a long name only. Otherwise the help must show the pair
    // together, as in "-n, --dry-run".
    if (option.Letter != 0) {
      EXPECT_NE(HelpText.find("-" + std::string(1, option.Letter) + ", " + name), std::string::npos)
          << option.Letter;
    }
  }
  // Two blanks on either side keep a digit inside some other number or word from passing for an
  // exit code.
  for (const char* code : {"  0  ", "  1  ", "  2  ", "  3  ", "  4  "}) {
    EXPECT_NE(HelpText.find(code), std::string::npos) << "exit code" << code;
  }
}

}  // namespace
