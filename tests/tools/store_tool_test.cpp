// The built offsweep-store on stores laid out as the host has them: its command line, what
// check says and how it exits, that dump gives back exactly the entries the test kit wrote
// (and that its CSV and JSON read back in Python), that stats counts a store whose counts
// are known and foretells what a following sweep marks, and that no command changes a byte
// or a time stamp of any file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testkit/filelist.h"
#include "testkit/forked_runs.h"
#include "testkit/programs_under_test.h"
#include "testkit/savefile_writer.h"
#include "testkit/store_writer.h"
#include "testkit/test_environment.h"
#include "tool_run.h"

using namespace offsweep;

namespace toolstest {
namespace {

using testkit::Bytes;
using testkit::FileEntry;

constexpr size_t RecordLength = 2339;
const std::string Mark = "< OFFFLINE >";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Fields(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, separator)) fields.push_back(field);
  if (!line.empty() && line.back() == separator) fields.push_back("");
  return fields;
}

std::vector<FileEntry> InKeyTwoOrder(std::vector<FileEntry> entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const FileEntry& a, const FileEntry& b) {
    std::string ka = testkit::AreaKeyText(a), kb = testkit::AreaKeyText(b);
    return ka != kb ? ka < kb : a.RecNo < b.RecNo;
  });
  return entries;
}

std::vector<FileEntry> Generated(int count, uint32_t seed) {
  testkit::FileListOptions options;
  options.Seed = seed;
  options.EntryCount = count;
  options.AreaCount = 9;
  options.RepeatNamePercent = 4;
  return testkit::GenerateFileList(options);
}

std::string FlagsText(uint16_t flags) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", flags);
  return text;
}

// Every test here runs the store tool in a child process.
using StoreToolTest = StoreToolInChildTest;

TEST_F(StoreToolTest, UsageErrorsExitWithTwoAndHelpWithZero) {
  testkit::TestEnvironment env;
  struct {
    std::vector<std::string> Args;
    std::string Message;
  } const usage[] = {
      {{}, "offsweep-store: no command given"},
      {{"fix"}, "offsweep-store fix: unknown command 'fix'"},
      {{"check", "--key", "1"}, "offsweep-store check: unknown option '--key' for check"},
      {{"dump", "--key", "x"},
       "offsweep-store dump: --key takes a key number from 1 to 10, not 'x'"},
      {{"dump", "--key=11"},
       "offsweep-store dump: --key takes a key number from 1 to 10, not '11'"},
      {{"dump", "--key"}, "offsweep-store dump: --key needs a value"},
      {{"dump", "--format", "xml"},
       "offsweep-store dump: --format takes tsv, csv or json, not 'xml'"},
      {{"stats", "--all-records"},
       "offsweep-store stats: unknown option '--all-records' for stats"},
      {{"stats", "a", "b"}, "offsweep-store stats: more than one directory given"},
  };
  for (const auto& c : usage) {
    ToolRun run = RunStoreTool(env.Dir(), c.Args);
    EXPECT_EQ(run.ExitCode, 2) << c.Message;
    EXPECT_EQ(Lines(run.Stderr).at(0), c.Message);
    EXPECT_NE(run.Stderr.find("Usage: offsweep-store"), std::string::npos);
    EXPECT_EQ(run.Stdout, "");
  }
  for (std::string command : {"check", "dump", "stats"}) {
    ToolRun run = RunStoreTool(env.Dir(), {command, "--help"});
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Stdout.rfind("Usage: offsweep-store " + command, 0), 0u) << run.Stdout;
  }
  ToolRun overview = RunStoreTool(env.Dir(), {"--help"});
  EXPECT_EQ(overview.ExitCode, 0);
  EXPECT_NE(overview.Stdout.find("check"), std::string::npos);
}

TEST_F(StoreToolTest, CheckExitsWithWhatItFound) {
  testkit::TestEnvironment env;
  ToolRun none = RunStoreTool(env.Dir(), {"check"});
  EXPECT_EQ(none.ExitCode, 3);
  EXPECT_EQ(none.Stderr,
            "offsweep-store check: the store could not be opened: ALLFILES.DAT: no such file\n");
  EXPECT_EQ(RunStoreTool(env.Dir(), {"check", "no-such-dir"}).ExitCode, 3);

  testkit::WriteFileListStore(env.Dir(), Generated(700, 5));
  ToolRun clean = RunStoreTool(env.Dir(), {"check"});
  EXPECT_EQ(clean.ExitCode, 0);
  EXPECT_EQ(clean.Stdout,
            "summary: 0 problems, 0 notes; 700 records allocated, 0 free; 2 keys; save file "
            "none\n");
  ToolRun fromParent = RunStoreTool(env.Dir() + "/..", {"check", "STORE"});
  EXPECT_EQ(fromParent.Stdout, clean.Stdout);

  // A save file with nothing to replay, of either shape, is a note and no problem.
  const std::pair<Bytes, std::string> saveFiles[] = {
      {Bytes(1, 0), "empty: nothing to replay"},
      {testkit::MakeClosedSaveFile(2), "closed"},
  };
  for (const auto& [save, shape] : saveFiles) {
    testkit::WriteHostFile(env.Path("ALLFILES.DIA"), save);
    ToolRun saved = RunStoreTool(env.Dir(), {"check"});
    EXPECT_EQ(saved.ExitCode, 0) << shape;
    const std::string word = shape.substr(0, shape.find(':'));
    EXPECT_EQ(
        Lines(saved.Stdout).back(),
        "summary: 0 problems, 1 note; 700 records allocated, 0 free; 2 keys; save file " + word);
  }
  std::filesystem::remove(env.Path("ALLFILES.DIA"));

  Bytes index = testkit::ReadHostFile(env.Path("ALLFILES.IX"));
  testkit::PutLe32(index, 12 + 26 * 0, 627);  // key 1's page length
  testkit::WriteHostFile(env.Path("ALLFILES.IX"), index);
  ToolRun damaged = RunStoreTool(env.Dir(), {"check"});
  EXPECT_EQ(damaged.ExitCode, 1);
  EXPECT_EQ(Lines(damaged.Stdout).at(0),
            "ALLFILES.IX key 1: problem: PageLength 627 fits no key length of 1 to 30 (the store "
            "does not open with 10120)");
  EXPECT_EQ(Lines(damaged.Stdout).back(),
            "summary: 1 problem, 1 note; 700 records allocated, 0 free; 2 keys; save file none");
}

// A data file cut short inside a record: the listing of all records stops before it and says
// which record could not be read.
TEST_F(StoreToolTest, DumpOfAllRecordsStopsAtARecordItCannotRead) {
  testkit::TestEnvironment env;
  testkit::WriteFileListStore(env.Dir(), Generated(300, 4));
  std::filesystem::resize_file(env.Path("ALLFILES.DAT"), 250 * 2339 + 100);
  ToolRun dump = RunStoreTool(env.Dir(), {"dump", "--all-records"});
  EXPECT_EQ(dump.ExitCode, 1);
  EXPECT_EQ(Lines(dump.Stdout).size(), 250u);  // the header row and records 1 to 249
  EXPECT_EQ(dump.Stderr,
            "offsweep-store dump: record 250 cannot be read: the file ends early (10070)\n");
}

// A store whose records are not file-list entries is no file list: dump and stats refuse it
// and say why, check looks at it all the same.
TEST_F(StoreToolTest, DumpAndStatsRefuseAnotherRecordLength) {
  testkit::TestEnvironment env;
  testkit::WriteFileListStore(env.Dir(), Generated(50, 2));
  testkit::WriteHostFile(env.Path("ALLFILES.DAT"),
                         testkit::MakeDataFile(testkit::DataFileHeader{0, 0, 0, 100, 2, 0}));
  for (const char* command : {"dump", "stats"}) {
    ToolRun run = RunStoreTool(env.Dir(), {command});
    EXPECT_EQ(run.ExitCode, 3) << command;  // a store the command cannot use
    EXPECT_EQ(run.Stdout, "") << command;
    EXPECT_NE(run.Stderr.find("ALLFILES.DAT holds records of 100 bytes, not 2339"),
              std::string::npos)
        << run.Stderr;
  }
  EXPECT_NE(RunStoreTool(env.Dir(), {"check"}).Stdout.find("summary: "), std::string::npos);
}

// Entries whose texts hold bytes of every kind: CP437 letters and symbols, control bytes, the
// characters that TSV, CSV and JSON quote. Each with the text dump must show for it.
struct OddText {
  std::string Bytes;
  std::string Shown;
};
const OddText OddNames[] = {
    {"CAF\x90.ZIP", "CAF\u00C9.ZIP"},
    {"TAB\tNAME.TXT", "TAB\\x09NAME.TXT"},
    {"Q\"UOTE,D.ZIP", "Q\"UOTE,D.ZIP"},
};
const OddText OddDescriptions[] = {
    {"back\\slash and \x7F and \xFF end", "back\\\\slash and \\x7F and \u00A0 end"},
    {"line\r\nend, \"quoted\", \xB0\xDB\xE1", "line\\x0D\\x0Aend, \"quoted\", \u2591\u2588\u00DF"},
    {std::string("nul\0byte", 8), "nul\\x00byte"},
};

// A generated list with odd texts in a few entries and a few entries marked already (their
// records are built again from the fields).
std::vector<FileEntry> ListWithOddTexts() {
  std::vector<FileEntry> entries = Generated(1200, 77);
  for (size_t i = 0; i < std::size(OddNames); ++i) {
    entries[i * 7].Name = OddNames[i].Bytes;
    entries[i * 7].Record.clear();
  }
  for (size_t i = 0; i < std::size(OddDescriptions); ++i) {
    entries[i * 11 + 1].Description = OddDescriptions[i].Bytes;
    entries[i * 11 + 1].Record.clear();
  }
  for (size_t i = 50; i < 60; ++i) {
    entries[i].Description = std::string(48, 'x') + Mark;
    entries[i].Flags = 0x40;
    entries[i].Record.clear();
  }
  return entries;
}

std::string Shown(const std::string& bytes, const OddText* table, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (table[i].Bytes == bytes) return table[i].Shown;
  }
  return bytes;  // the generated texts are plain ASCII without a backslash
}

// The TSV of key 2, read back field by field against the entries as the test kit wrote them.
TEST_F(StoreToolTest, DumpGivesBackTheEntriesWritten) {
  testkit::TestEnvironment env;
  const std::vector<FileEntry> entries = ListWithOddTexts();
  testkit::WriteFileListStore(env.Dir(), entries);

  ToolRun run = RunStoreTool(env.Dir(), {"dump"});
  ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
  std::vector<std::string> lines = Lines(run.Stdout);
  ASSERT_EQ(lines.size(), entries.size() + 1);
  EXPECT_EQ(lines[0], "record\tkey\tarea\tname\tflags\toffline\tmarked\tdescription");
  const std::vector<FileEntry> ordered = InKeyTwoOrder(entries);
  int marked = 0;
  for (size_t i = 0; i < ordered.size(); ++i) {
    const FileEntry& e = ordered[i];
    const std::vector<std::string> f = Fields(lines[i + 1], '\t');
    ASSERT_EQ(f.size(), 8u) << lines[i + 1];
    const std::string name = Shown(e.Name, OddNames, std::size(OddNames));
    const bool isMarked = e.Description.size() == 60 && e.Description.substr(48) == Mark;
    marked += isMarked ? 1 : 0;
    EXPECT_EQ(f[0], std::to_string(e.RecNo));
    EXPECT_EQ(f[1], testkit::AreaKeyText(e).substr(0, 5) +
                        Shown(testkit::AreaKeyText(e).substr(5), OddNames, std::size(OddNames)))
        << "a name that upper-casing changes is among the odd ones";
    EXPECT_EQ(f[2], std::to_string(e.Area));
    EXPECT_EQ(f[3], name);
    EXPECT_EQ(f[4], FlagsText(e.Flags));
    EXPECT_EQ(f[5], (e.Flags & 0x40) != 0 ? "yes" : "no");
    EXPECT_EQ(f[6], isMarked ? "yes" : "no");
    EXPECT_EQ(f[7], Shown(e.Description, OddDescriptions, std::size(OddDescriptions)));
  }
  EXPECT_EQ(marked, 10);

  ToolRun byName = RunStoreTool(env.Dir(), {"dump", "--key", "1"});
  ASSERT_EQ(byName.ExitCode, 0);
  EXPECT_EQ(Lines(byName.Stdout).size(), entries.size() + 1);
  EXPECT_EQ(RunStoreTool(env.Dir(), {"dump", "--key", "3"}).ExitCode, 1);
}

// A page of key 2 that no valid index holds: dump lists the entries before it and stats
// counts nothing; both say where the walk stopped and exit with 1.
TEST_F(StoreToolTest, ADamagedPageStopsDumpAndStats) {
  testkit::TestEnvironment env;
  testkit::WriteFileListStore(env.Dir(), Generated(400, 6));
  Bytes index = testkit::ReadHostFile(env.Path("ALLFILES.IX"));
  // Key 2's first leaf: follow the LeftChild links down from its root.
  const size_t column = static_cast<size_t>(testkit::PageLengthFor(12));
  const size_t row = column + static_cast<size_t>(testkit::PageLengthFor(30));
  auto pageAt = [&](int32_t page) { return static_cast<size_t>(page) * row + column; };
  int32_t leaf = static_cast<int32_t>(index[column + 16] | index[column + 17] << 8);
  while (index[pageAt(leaf) + 2] != 0)
    leaf = index[pageAt(leaf) + 2] | index[pageAt(leaf) + 3] << 8;
  testkit::PutLe16(index, pageAt(leaf), 63);
  testkit::WriteHostFile(env.Path("ALLFILES.IX"), index);

  ToolRun dump = RunStoreTool(env.Dir(), {"dump"});
  EXPECT_EQ(dump.ExitCode, 1);
  EXPECT_EQ(dump.Stdout, "record\tkey\tarea\tname\tflags\toffline\tmarked\tdescription\n");
  EXPECT_EQ(dump.Stderr,
            "offsweep-store dump: the walk of key 2 stopped after 0 entries: a damaged index page "
            "(10260); offsweep-store check shows more\n");
  ToolRun stats = RunStoreTool(env.Dir(), {"stats"});
  EXPECT_EQ(stats.ExitCode, 1);
  EXPECT_EQ(stats.Stdout, "");
  EXPECT_NE(stats.Stderr.find("stopped after 0 entries: a damaged index page (10260)"),
            std::string::npos);
  ToolRun check = RunStoreTool(env.Dir(), {"check"});
  EXPECT_EQ(check.ExitCode, 1);
  EXPECT_NE(check.Stdout.find("ALLFILES.IX key 2 page " + std::to_string(leaf) +
                              ": problem: ItemCount 63 is above 62\n"),
            std::string::npos);
}

// Records in record order, live ones only: records left out of the list lie on a free chain.
TEST_F(StoreToolTest, DumpOfAllRecordsListsTheLiveOnes) {
  testkit::TestEnvironment env;
  std::vector<FileEntry> entries = Generated(300, 8);
  const std::vector<int32_t> freed = {7, 150, 151, 299};
  std::erase_if(entries, [&](const FileEntry& e) {
    return std::find(freed.begin(), freed.end(), e.RecNo) != freed.end();
  });
  testkit::WriteFileListStore(env.Dir(), entries);
  Bytes data = testkit::ReadHostFile(env.Path("ALLFILES.DAT"));
  testkit::PutLe32(data, 0, freed[0]);
  testkit::PutLe32(data, 4, static_cast<int32_t>(freed.size()));
  for (size_t i = 0; i < freed.size(); ++i) {
    const int32_t next = i + 1 < freed.size() ? freed[i + 1] : 0;
    testkit::PutLe32(data, static_cast<size_t>(freed[i]) * RecordLength, next);
  }
  testkit::WriteHostFile(env.Path("ALLFILES.DAT"), data);
  ASSERT_EQ(RunStoreTool(env.Dir(), {"check"}).ExitCode, 0);

  ToolRun run = RunStoreTool(env.Dir(), {"dump", "--all-records"});
  ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
  std::vector<std::string> lines = Lines(run.Stdout);
  ASSERT_EQ(lines.size(), entries.size() + 1);
  std::sort(entries.begin(), entries.end(),
            [](const FileEntry& a, const FileEntry& b) { return a.RecNo < b.RecNo; });
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::vector<std::string> f = Fields(lines[i + 1], '\t');
    ASSERT_EQ(f.size(), 8u);
    EXPECT_EQ(f[0], std::to_string(entries[i].RecNo));
    EXPECT_EQ(f[1], "");
    EXPECT_EQ(f[3], entries[i].Name);
  }
}

// The three formats agree, and CSV and JSON lines read back in Python's own modules.
std::string Hex(const std::string& bytes) {
  std::string hex;
  char pair[3];
  for (unsigned char byte : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  return hex;
}

TEST_F(StoreToolTest, CsvAndJsonReadBackInPython) {
  testkit::TestEnvironment env;
  const std::vector<FileEntry> entries = ListWithOddTexts();
  testkit::WriteFileListStore(env.Dir(), entries);
  // The bytes of each entry's name and description, as the store holds them.
  std::string stored;
  for (const FileEntry& e : entries) {
    stored += std::to_string(e.RecNo) + " " + Hex(e.Name) + " " + Hex(e.Description) + "\n";
  }
  const std::string storedPath = env.Path("stored.txt");
  testkit::WriteHostFile(storedPath, Bytes(stored.begin(), stored.end()));
  for (const char* order : {"key", "records"}) {
    std::vector<std::string> paths;
    for (const char* format : {"tsv", "csv", "json"}) {
      std::vector<std::string> args = {"dump", "--format", format};
      if (std::string(order) == "records") args.push_back("--all-records");
      ToolRun run = RunStoreTool(env.Dir(), args);
      ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
      paths.push_back(env.Path(std::string("dump.") + format));
      testkit::WriteHostFile(paths.back(), Bytes(run.Stdout.begin(), run.Stdout.end()));
    }
    ToolRun python = RunIn("/usr/bin/python3", env.Dir(),
                           {OFFSWEEP_SOURCE_DIR "/tests/tools/dump_formats.py", paths[0], paths[1],
                            paths[2], storedPath});
    EXPECT_EQ(python.ExitCode, 0) << order << ": " << python.Stdout << python.Stderr;
    EXPECT_EQ(python.Stdout, "1200 rows agree\n") << order;
  }
}

// A store laid out entry by entry, in key-2 order: its counts are known, and so is what the
// sweep does with it (a repeated name passed over, the walk ending after the entry whose area
// falls below the one before).
std::vector<FileEntry> KnownList() {
  struct Row {
    const char* Name;
    uint16_t Area;        // in the key text
    uint16_t RecordArea;  // in the record
    uint16_t Flags;
    std::string Description;
  };
  const std::string marked = std::string(48, 'm') + Mark;
  const Row rows[] = {
      {"A.ZIP", 1, 1, 0x40, "alpha"},                                        // newly marked
      {"B.ZIP", 1, 1, 0x40, marked},                                         // marked already
      {"C.ZIP", 1, 1, 0x00, "gamma"},       {"D.ZIP", 2, 2, 0xC0, "delta"},  // newly marked
      {"D.ZIP", 2, 2, 0x40, "delta again"},  // passed over: same name
      {"E.ZIP", 3, 1, 0x40, "epsilon"},      // area falls: marked, then the walk ends
      {"F.ZIP", 4, 4, 0x40, "zeta"},         // not reached
      {"G.ZIP", 5, 5, 0xFFFF, "eta"},        // not reached; FILEAREA.DAT has no area 5
  };
  std::vector<FileEntry> entries;
  int32_t recNo = 8;
  for (const Row& row : rows) {
    FileEntry e;
    e.RecNo = recNo--;
    e.Name = row.Name;
    e.Area = row.Area;
    e.Flags = row.Flags;
    e.Description = row.Description;
    e.Record.assign(RecordLength, 0);
    e.Record[8] = static_cast<uint8_t>(e.Name.size());
    std::copy(e.Name.begin(), e.Name.end(), e.Record.begin() + 9);
    e.Record[74] = static_cast<uint8_t>(e.Description.size());
    std::copy(e.Description.begin(), e.Description.end(), e.Record.begin() + 75);
    testkit::PutLe16(e.Record, 137, row.Flags);
    testkit::PutLe16(e.Record, 143, row.RecordArea);
    entries.push_back(e);
  }
  return entries;
}

// The records of the data file that differ between two images.
int ChangedRecords(const Bytes& before, const Bytes& after) {
  int changed = 0;
  for (size_t at = RecordLength; at + RecordLength <= before.size(); at += RecordLength) {
    if (!std::equal(before.begin() + static_cast<std::ptrdiff_t>(at),
                    before.begin() + static_cast<std::ptrdiff_t>(at + RecordLength),
                    after.begin() + static_cast<std::ptrdiff_t>(at))) {
      ++changed;
    }
  }
  return changed;
}

TEST_F(StoreToolTest, StatsCountsAKnownStore) {
  testkit::TestEnvironment env;
  testkit::FileListStoreOptions options;
  options.AreaNames = {"Utilities", "Caf\x82 Games", "Third", "Fourth"};
  testkit::WriteFileListStore(env.Dir(), KnownList(), options);
  const std::string areaFile = env.Dir() + "/../FILEAREA.DAT";
  testkit::WriteHostFile(areaFile, testkit::CutShort(testkit::ReadHostFile(areaFile), 4 * 303));
  ToolRun run = RunStoreTool(env.Dir(), {"stats"});
  ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
  EXPECT_EQ(run.Stdout,
            "records: 8 allocated, 0 free, 8 live\n"
            "key 1: depth 1, 1 pages, 8 items, fill 12.9%\n"
            "key 2: depth 1, 1 pages, 8 items, fill 12.9%\n"
            "area 1: 4 entries, 3 off line, 1 already marked: Utilities\n"
            "area 2: 2 entries, 2 off line, 0 already marked: Caf\u00E9 Games\n"
            "area 4: 1 entries, 1 off line, 0 already marked: Fourth\n"
            "area 5: 1 entries, 1 off line, 0 already marked\n"
            "marked while on line: 0\n"
            "would newly mark: 3\n");

  const Bytes before = testkit::ReadHostFile(env.Path("ALLFILES.DAT"));
  ASSERT_EQ(RunIn(testkit::SweepProgram(), env.Dir(), {}).ExitCode, 0);
  EXPECT_EQ(ChangedRecords(before, testkit::ReadHostFile(env.Path("ALLFILES.DAT"))), 3);
  ToolRun after = RunStoreTool(env.Dir(), {"stats"});
  EXPECT_NE(after.Stdout.find("area 1: 4 entries, 3 off line, 3 already marked: Utilities\n"),
            std::string::npos)
      << after.Stdout;
  EXPECT_NE(after.Stdout.find("would newly mark: 0\n"), std::string::npos);

  // B.ZIP (record 7) comes on line again and keeps its mark: stats counts it, check notes it.
  Bytes data = testkit::ReadHostFile(env.Path("ALLFILES.DAT"));
  data[7 * RecordLength + 137] &= static_cast<uint8_t>(~0x40);
  testkit::WriteHostFile(env.Path("ALLFILES.DAT"), data);
  after = RunStoreTool(env.Dir(), {"stats"});
  EXPECT_NE(after.Stdout.find("marked while on line: 1\n"), std::string::npos) << after.Stdout;
  const ToolRun check = RunStoreTool(env.Dir(), {"check"});
  EXPECT_NE(check.Stdout.find("ALLFILES.DAT: note: 1 entry carries the off-line mark while on "
                              "line (offsweep-store unmark takes it back): \"B.ZIP\" (record 7)\n"),
            std::string::npos)
      << check.Stdout;
}

// On generated lists, with and without an entry whose area falls: the forecast is what the
// sweep then marks.
TEST_F(StoreToolTest, WouldNewlyMarkIsWhatTheNextSweepMarks) {
  for (bool fall : {false, true}) {
    SCOPED_TRACE(fall ? "an area falls" : "no area falls");
    testkit::TestEnvironment env;
    const std::vector<FileEntry> entries = Generated(2500, fall ? 31 : 32);
    testkit::WriteFileListStore(env.Dir(), entries);
    if (fall) {
      const int32_t downRecNo = InKeyTwoOrder(entries)[entries.size() * 2 / 3].RecNo;
      Bytes data = testkit::ReadHostFile(env.Path("ALLFILES.DAT"));
      const size_t at = static_cast<size_t>(downRecNo) * RecordLength + 143;
      testkit::PutLe16(data, at, 1);  // the record says area 1, the key files it later
      testkit::WriteHostFile(env.Path("ALLFILES.DAT"), data);
    }
    ToolRun stats = RunStoreTool(env.Dir(), {"stats"});
    ASSERT_EQ(stats.ExitCode, 0) << stats.Stderr;
    const std::string last = Lines(stats.Stdout).back();
    ASSERT_EQ(last.rfind("would newly mark: ", 0), 0u);
    const int forecast = std::stoi(last.substr(18));
    EXPECT_GT(forecast, 100);

    const Bytes before = testkit::ReadHostFile(env.Path("ALLFILES.DAT"));
    ASSERT_EQ(RunIn(testkit::SweepProgram(), env.Dir(), {}).ExitCode, 0);
    EXPECT_EQ(ChangedRecords(before, testkit::ReadHostFile(env.Path("ALLFILES.DAT"))), forecast);
  }
}

// Every command on a sound store, on a damaged one and on one with a pending save file:
// no byte and no modification or change time of any file changes; a pending save file is refused by
// dump and stats with a message, and reported by check.
TEST_F(StoreToolTest, NoCommandChangesAnyFile) {
  testkit::TestEnvironment env;
  testkit::WriteFileListStore(env.Dir(), Generated(500, 3));
  const Bytes index = testkit::ReadHostFile(env.Path("ALLFILES.IX"));
  const std::vector<std::vector<std::string>> commands = {
      {"check"}, {"dump"}, {"dump", "--all-records", "--format", "json"}, {"stats"}};
  enum class Kind { Sound, Damaged, Pending };
  int checkProblems = 0;  // the problems check counts on the damaged store
  for (Kind kind : {Kind::Sound, Kind::Damaged, Kind::Pending}) {
    Bytes damaged = index;
    if (kind == Kind::Damaged) testkit::PutLe32(damaged, 16, 99999);  // key 1's root page
    testkit::WriteHostFile(env.Path("ALLFILES.IX"), damaged);
    if (kind == Kind::Pending) {
      testkit::DataFileHeader header{0, 0, 500, 2339, 2, 0};
      testkit::WriteSaveFile(env.Path("ALLFILES.DIA"),
                             testkit::MakeSaveFile({testkit::EncodeDataHeaderBlock(header),
                                                    testkit::EncodeEndBlock()}));
    }
    const auto before = FileStates(env.Dir() + "/..");
    for (const auto& args : commands) {
      SCOPED_TRACE(args[0] + " on store " + std::to_string(static_cast<int>(kind)));
      ToolRun run = RunStoreTool(env.Dir(), args);
      EXPECT_EQ(FileStates(env.Dir() + "/.."), before);
      // A pending save file keeps dump and stats from the store (3); check reads it and
      // finds it (1), as it finds key 1's damage; dump and stats walk key 2.
      const bool unreadable = kind == Kind::Pending && args[0] != "check";
      if (unreadable) {
        EXPECT_EQ(run.Stdout, "");
        EXPECT_NE(run.Stderr.find("ALLFILES.DIA: an interrupted update of 1 block waits"),
                  std::string::npos)
            << run.Stderr;
      }
      // Key 1's damage stops only the check; dump and stats walk key 2, and stats says how
      // many problems the check would list.
      const bool fails = kind == Kind::Pending || (kind == Kind::Damaged && args[0] == "check");
      EXPECT_EQ(run.ExitCode, unreadable ? 3 : fails ? 1 : 0) << run.Stderr;
      const size_t summary = run.Stdout.find("summary: ");
      if (kind == Kind::Damaged && args[0] == "check" && summary != std::string::npos) {
        checkProblems = std::stoi(run.Stdout.substr(summary + 9));
      }
      if (kind == Kind::Damaged && args[0] == "stats") {
        EXPECT_GT(checkProblems, 0);
        EXPECT_NE(run.Stderr.find("the store has " + std::to_string(checkProblems) + " problem"),
                  std::string::npos)
            << run.Stderr;
      }
    }
  }
}

}  // namespace
}  // namespace toolstest
