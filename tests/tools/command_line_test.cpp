// Reading the store tool's command line in process: where options and the directory may
// stand, what each option sets, and the words of every refusal (the binary's exit status and
// usage text on a refusal are shown in store_tool_test.cpp).
#include "tools/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace offsweep;

namespace toolstest {
namespace {

// Brackets keep empty arguments and word borders visible in a failure's trace: {"dump", "--key="}
// gives "[dump] [--key=] ".
std::string Title(const std::vector<std::string>& args) {
  std::string title;
  for (const std::string& arg : args) title += "[" + arg + "] ";
  return title;
}

// Each row states the whole expected result, not just the field its option sets, so an option that
// disturbs another field fails too. The first row, a bare command, shows the defaults the others
// build on.
TEST(StoreCommandLineTest, OptionsAndTheDirectoryInAnyOrder) {
  struct AcceptedCase {
    std::vector<std::string> Args;
    std::string Dir;
    // 2 unless --key is given; of several, the last one counts, so "--key 1 --key 4" gives 4.
    int Key;
    DumpFormat Format;
    bool AllRecords, Wait;
    // Stays at -1 when --wait carries no number, so Wait alone tells a plain --wait from none at
    // all: "--wait=2.5" gives true and 2.5, "--wait" gives true and -1.
    double WaitSeconds;
    bool Help, Version;
  };
  using enum DumpFormat;
  // A lone "-" is a directory name, and after "--" even "-odd" and "--key" are. Short flags may
  // share one dash, so "-hV" sets both Help and Version. A value for --key or --format may follow
  // '=' or stand as the next argument, but the word after --wait is read as the directory.
  const AcceptedCase cases[] = {
      {{"check"}, ".", 2, Tsv, false, false, -1, false, false},
      {{"check", "STORE", "--wait"}, "STORE", 2, Tsv, false, true, -1, false, false},
      {{"stats", "--wait=2.5", "STORE"}, "STORE", 2, Tsv, false, true, 2.5, false, false},
      {{"dump", "--key", "3", "--format=csv"}, ".", 3, Csv, false, false, -1, false, false},
      {{"dump", "D", "--key=10", "--format", "json", "--all-records"},
       "D",
       10,
       Json,
       true,
       false,
       -1,
       false,
       false},
      {{"dump", "--key", "1", "--key", "4"}, ".", 4, Tsv, false, false, -1, false, false},
      {{"check", "--wait", "5"}, "5", 2, Tsv, false, true, -1, false, false},  // only after '='
      {{"check", "-"}, "-", 2, Tsv, false, false, -1, false, false},
      {{"check", "--", "-odd"}, "-odd", 2, Tsv, false, false, -1, false, false},
      {{"dump", "--", "--key"}, "--key", 2, Tsv, false, false, -1, false, false},
      {{"check", "-hV"}, ".", 2, Tsv, false, false, -1, true, true},
      {{"dump", "--help", "--format", "csv"}, ".", 2, Csv, false, false, -1, true, false},
  };
  for (const AcceptedCase& c : cases) {
    SCOPED_TRACE(Title(c.Args));
    const StoreCommandLine line = ParseCommandLine(c.Args);
    // An empty Error is how the parser reports that it accepted the line.
    EXPECT_EQ(line.Error, "");
    EXPECT_EQ(line.Dir, c.Dir);
    EXPECT_EQ(line.Key, c.Key);
    EXPECT_EQ(line.Format, c.Format);
    EXPECT_EQ(line.AllRecords, c.AllRecords);
    EXPECT_EQ(line.Wait, c.Wait);
    // Exact comparison of doubles is sound here, as -1 and 2.5 both have exact binary forms.
    EXPECT_EQ(line.WaitSeconds, c.WaitSeconds);
    EXPECT_EQ(line.Help, c.Help);
    EXPECT_EQ(line.Version, c.Version);
  }
}

// No prefix of a long name is taken for it, an option of dump is no option of the others, a
// flag given a value is refused (--help too), and the first refusal from the left is the one
// said.
TEST(StoreCommandLineTest, RefusalsInTheToolsWords) {
  // An option that needs a value takes the next argument whatever it looks like, so "--format
  // --all-records" is refused as a bad format. Signs are refused by themselves: "+3" and "-0" fail
  // although their values would be in range. Two pairs of rows fix the left-to-right order by
  // placing "--bogus" before or after another fault. Directories on both sides of "--" count
  // together. The one row with an empty text is accepted: "--" with nothing after it leaves the
  // line valid.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"dump", "--form", "csv"}, "unknown option '--form' for dump"},
      {{"dump", "--all"}, "unknown option '--all' for dump"},
      {{"dump", "--ke=3"}, "unknown option '--ke=3' for dump"},
      {{"check", "--wai"}, "unknown option '--wai' for check"},
      {{"check", "--help=x"}, "unknown option '--help=x' for check"},
      {{"stats", "--version=1"}, "unknown option '--version=1' for stats"},
      {{"dump", "--all-records=yes"}, "unknown option '--all-records=yes' for dump"},
      {{"stats", "--format=csv"}, "unknown option '--format=csv' for stats"},
      {{"check", "-x"}, "unknown option '-x' for check"},
      {{"check", "-hx"}, "unknown option '-hx' for check"},
      {{"check", "--"}, ""},
      {{"dump", "--format"}, "--format needs a value"},
      {{"dump", "--format", "--all-records"},
       "--format takes tsv, csv or json, not '--all-records'"},
      {{"dump", "--key=0"}, "--key takes a key number from 1 to 10, not '0'"},
      {{"dump", "--key", "+3"}, "--key takes a key number from 1 to 10, not '+3'"},
      {{"dump", "--key", "3x"}, "--key takes a key number from 1 to 10, not '3x'"},
      {{"dump", "--key="}, "--key takes a key number from 1 to 10, not ''"},
      {{"check", "--wait=-1"}, "--wait takes a number of seconds, not '-1'"},
      {{"check", "--wait=-0"}, "--wait takes a number of seconds, not '-0'"},
      {{"check", "--wait=+1"}, "--wait takes a number of seconds, not '+1'"},
      {{"check", "--wait=", "--bogus"}, "--wait takes a number of seconds, not ''"},
      {{"check", "--bogus", "--wait=x"}, "unknown option '--bogus' for check"},
      {{"check", "a", "--", "b"}, "more than one directory given"},
      {{"check", "a", "b", "--bogus"}, "more than one directory given"},
      {{"check", "--journal=J"}, "unknown option '--journal=J' for check"},
      {{"dump", "--strip"}, "unknown option '--strip' for dump"},
      {{"unmark", "--journal="}, "--journal takes a file name"},
      {{"unmark", "--journal"}, "--journal needs a value"},
      {{"unmark", "--key=2"}, "unknown option '--key=2' for unmark"},
      {{"unmark", "--strip=yes"}, "unknown option '--strip=yes' for unmark"},
  };
  for (const auto& [args, error] : cases) {
    SCOPED_TRACE(Title(args));
    // Compares the whole text, so a change of wording in the parser needs the same change in this
    // table. The other fields of a refused line are not checked.
    EXPECT_EQ(ParseCommandLine(args).Error, error);
  }
}

// Covers the options that the first table has no columns for. The two lines differ in which of
// them they give, so each field but DryRun is seen both set and at its default.
TEST(StoreCommandLineTest, UnmarkTakesTheJournalStripAndDryRun) {
  // "-n" is the short form of "--dry-run", which the second line spells out. The journal's value
  // stands as a separate argument here.
  StoreCommandLine line = ParseCommandLine({"unmark", "STORE", "--journal", "J.TXT", "-n"});
  EXPECT_EQ(line.Error, "");
  EXPECT_EQ(line.Command, StoreCommand::Unmark);
  EXPECT_EQ(line.Dir, "STORE");
  EXPECT_EQ(line.Journal, "J.TXT");
  EXPECT_TRUE(line.DryRun);
  EXPECT_FALSE(line.Strip);
  // A fresh result replaces the first one whole, so the empty Journal checked below is the
  // default, not something left from "J.TXT".
  line = ParseCommandLine({"unmark", "--strip", "--dry-run", "--wait=1"});
  EXPECT_EQ(line.Error, "");
  EXPECT_EQ(line.Journal, "");
  EXPECT_TRUE(line.Strip);
  EXPECT_TRUE(line.DryRun);
  // unmark accepts --wait as check and stats do.
  EXPECT_TRUE(line.Wait);
}

}  // namespace
}  // namespace toolstest
