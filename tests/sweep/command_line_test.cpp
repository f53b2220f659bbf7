// Reading the command line: what each accepted form sets, where the reading stops, and that
// the help text fits 80 columns and names every option. (What a refusal does to the files is
// shown through the binary, in tests/e2e.)
#include "sweep/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sweep/help_text.h"
#include "sweep/printable_text.h"

using namespace offsweep;

namespace {

struct Accepted {
  std::vector<std::string_view> Args;
  CommandAction Action;
  bool DryRun, Summary, ExitStatus;
  std::vector<std::string> Directories;
};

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
    for (std::string_view arg : c.Args) title += "[" + std::string(arg) + "] ";
    SCOPED_TRACE(title);
    const CommandLine line = ReadCommandLine(c.Args);
    EXPECT_EQ(line.Action, c.Action);
    EXPECT_EQ(line.Options.DryRun, c.DryRun);
    EXPECT_EQ(line.Options.Summary, c.Summary);
    EXPECT_EQ(line.Options.ExitStatus, c.ExitStatus);
    EXPECT_EQ(line.Directories, c.Directories);
    EXPECT_EQ(line.Complaint, "");
  }
}

TEST(CommandLineReadingTest, HelpFitsEightyColumnsAndNamesEveryOption) {
  std::istringstream lines{std::string(HelpText)};
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 80u) << line;
  }
  for (const KnownOption& option : KnownOptions) {
    const std::string name = "--" + std::string(option.Name);
    EXPECT_NE(HelpText.find(option.TakesArgument ? name + "=" : name + " "), std::string::npos)
        << name;
    if (option.Letter != 0) {
      EXPECT_NE(HelpText.find("-" + std::string(1, option.Letter) + ", " + name), std::string::npos)
          << option.Letter;
    }
  }
  for (const char* code : {"  0  ", "  1  ", "  2  ", "  3  ", "  4  "}) {
    EXPECT_NE(HelpText.find(code), std::string::npos) << "exit code" << code;
  }
}

TEST(PrintableTextTest, NoByteOfAStoreTextReachesTheOutputAsAControl) {
  const std::pair<std::string, std::string> cases[] = {
      {"PLAIN.ZIP", "\"PLAIN.ZIP\""},
      {"", "\"\""},
      {"say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\""},
      {std::string("\x1b[2J\r\n\0\x7f", 8), "\"\\x1B[2J\\x0D\\x0A\\x00\\x7F\""},
      {"\x82t\xE9\x9B", "\"\\x82t\\xE9\\x9B\""},  // CP437 letters and an 8-bit CSI alike
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(QuotedForPerson(text), quoted);
}

}  // namespace
