// The journal of marks: its lines read back byte for byte and refuse what a sweep never
// writes; a sweep with a journal and unmark give back the descriptions a sweep replaced, and
// never apply a line to an entry that changed since; a journal that cannot be written keeps
// every store byte as it was.
#include "filelist/mark_journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "filelist/journal_file.h"
#include "filelist/offline_mark.h"
#include "filelist/text_encoding.h"
#include "platform/dos/emulated_dos.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"
#include "sweep/stderr_notes.h"
#include "sweep/sweep_state.h"
#include "sweep_fixture.h"
#include "tools/unmark_command.h"

using namespace offsweep;

namespace {

using Bytes = std::vector<uint8_t>;
const std::string Journal = "MARKS.TXT";

std::string TextOf(const std::string& path) {
  const Bytes bytes = testkit::ReadHostFile(path);
  return std::string(bytes.begin(), bytes.end());
}

FileListRecord EntryWith(const std::string& name, uint16_t area, const std::string& description,
                         uint8_t lengthByte) {
  FileListRecord record{};
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i * 31 + 7);
  record[FileNameOffset] = static_cast<uint8_t>(name.size());
  std::memcpy(record.data() + FileNameOffset + 1, name.data(), name.size());
  std::memcpy(record.data() + DescriptionOffset + 1, description.data(), description.size());
  record[DescriptionOffset] = lengthByte;
  record[AreaNumberOffset] = static_cast<uint8_t>(area);
  record[AreaNumberOffset + 1] = static_cast<uint8_t>(area >> 8);
  return record;
}

TEST(MarkJournalTest, EveryByteReadsBack) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  std::string back;
  ASSERT_TRUE(UnescapedText(EscapedText(all), back));
  EXPECT_EQ(back, all);

  // Names and old characters of every byte, descriptions of lengths around the mark's.
  for (int lengthByte : {0, 1, 47, 48, 49, 55, 60, 61, 255}) {
    const auto length = static_cast<uint8_t>(lengthByte);
    std::string name = "N\t\\\x01\xE9\xFF";
    std::string description(60, '\0');
    for (size_t i = 0; i < description.size(); ++i) description[i] = static_cast<char>(i * 37);
    const FileListRecord entry = EntryWith(name, 513, description, length);
    const JournalRecord written = JournalRecordOf("2027-01-03T18:47:00Z", 77, entry);
    const std::string line = JournalLineText(written);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 7) << line;
    JournalRecord read;
    ASSERT_TRUE(ReadJournalLine(line, read)) << line;
    EXPECT_EQ(read.FileName, name);
    EXPECT_EQ(read.OldLength, length);
    EXPECT_EQ(read.OldCharacters, written.OldCharacters);
    EXPECT_EQ(read.AreaNumber, 513);
    EXPECT_EQ(read.RecNo, 77);
    ASSERT_TRUE(ReadJournalLine(line + "\r", read));
    // The line gives back the entry as it was before the mark, from the marked entry.
    FileListRecord marked = entry;
    MarkOffline(marked);
    EXPECT_EQ(EntryBeforeMark(read, marked), entry) << int{length};
    EXPECT_TRUE(LiesBetweenMarkImages(read, marked));
    EXPECT_TRUE(LiesBetweenMarkImages(read, entry));
  }
}

TEST(MarkJournalTest, LinesASweepNeverWritesAreRefused) {
  const std::string good =
      "marked\t2027-01-03T18:47:00Z\t12\t3\tA.ZIP\t10\t11\t" + std::string(50, ' ');
  JournalRecord record;
  ASSERT_TRUE(ReadJournalLine(good, record));
  const std::string tail = "\t10\t11\t" + std::string(50, ' ');
  for (const std::string& bad : {
           std::string("mark\t2027\t12\t3\tA.ZIP") + tail,        // another tag
           std::string("marked\t2027\t0\t3\tA.ZIP") + tail,       // record 0
           std::string("marked\t2027\t-12\t3\tA.ZIP") + tail,     // a sign
           std::string("marked\t2027\t12\t65536\tA.ZIP") + tail,  // area out of range
           std::string("marked\t2027\t12\t3\tA\\q.ZIP") + tail,   // an unknown escape
           std::string("marked\t2027\t12\t3\tA\x01.ZIP") + tail,  // a raw control byte
           std::string("marked\t2027\t12\t3\tA.ZIP\t10\t12\t") + std::string(49, ' '),  // FROM
           std::string("marked\t2027\t12\t3\tA.ZIP\t10\t11\t") + std::string(49, ' '),  // short
           std::string("marked\t2027\t12\t3\tA.ZIP\t256\t49\t") + std::string(12, ' '),
           std::string("marked\t\t12\t3\tA.ZIP") + tail,  // no time
           good + "\textra",
           std::string("marked\t2027\t12\t3\t") + std::string(66, 'N') + tail,  // name too long
       }) {
    EXPECT_FALSE(ReadJournalLine(bad, record)) << bad;
  }
}

// The store tool's DOS looks from the store's directory: a name given from the current
// directory is made relative to it. The sweep's looks from the current one and keeps the name.
TEST(MarkJournalTest, JournalNamesAsTheEmulatedDosOpensThem) {
  EXPECT_EQ(JournalDosName("NOWHERE/MARKS.TXT", ".", false), "NOWHERE/MARKS.TXT");
  EXPECT_EQ(JournalDosName("/srv/bbs/MARKS.LOG", ".", false), "/srv/bbs/MARKS.LOG");
  EXPECT_EQ(JournalDosName("MARKS.TXT", "STORE", true), "../MARKS.TXT");
  EXPECT_EQ(JournalDosName("/srv/bbs/MARKS.LOG", "/srv/bbs/FILES/STORE", true), "../../MARKS.LOG");
  EXPECT_EQ(JournalDosName("/srv/bbs/STORE/J", "/srv/bbs/STORE", true), "J");
}

// A small store: descriptions shorter than, longer than and as long as the mark's place, all
// off line but one; the sweep marks four.
class JournalRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    entries_ = {
        sweep_test::MakeEntry(1, "SHORT.ZIP", 1, 0x40, "ten chars!"),
        sweep_test::MakeEntry(2, "LONG.ZIP", 1, 0x40, std::string(55, 'L')),
        sweep_test::MakeEntry(3, "FULL.ZIP", 2, 0x40, std::string(60, 'F')),
        sweep_test::MakeEntry(4, "ONLINE.ZIP", 2, 0, "on line"),
        sweep_test::MakeEntry(5, "STAYS.ZIP", 3, 0x40, "stays off line"),
    };
    testkit::WriteFileListStore(env_.Dir(), entries_);
    before_ = testkit::ReadHostFile(env_.Path("ALLFILES.DAT"));
    index_ = testkit::ReadHostFile(env_.Path("ALLFILES.IX"));
  }

  int Sweep(const std::string& journal = Journal) {
    RunOptions options;
    options.Journal = true;
    options.JournalName = journal;
    env_.ResetState();
    return sweep_test::RunSweepInProcess(DefaultHeapCapacity, options);
  }

  int Unmark(bool strip = false, bool dryRun = false) {
    env_.ResetState();
    StoreCommandLine line;
    line.Command = StoreCommand::Unmark;
    line.Dir = env_.Dir();
    line.Journal = env_.Path(Journal);
    line.Strip = strip;
    line.DryRun = dryRun;
    const int code = RunUnmark(line);
    env_.ResetState();
    return code;
  }

  Bytes Data() const { return testkit::ReadHostFile(env_.Path("ALLFILES.DAT")); }
  static size_t At(int32_t recNo, size_t offset) {
    return static_cast<size_t>(recNo) * FileListRecordLength + offset;
  }
  // Puts the entry on line again, as the host does when its file comes back.
  void PutOnLine(int32_t recNo) {
    Bytes data = Data();
    data[At(recNo, FlagsOffset)] &= static_cast<uint8_t>(~OfflineBit);
    testkit::WriteHostFile(env_.Path("ALLFILES.DAT"), data);
  }
  static Bytes Description(const Bytes& data, int32_t recNo) {
    return Bytes(data.begin() + At(recNo, DescriptionOffset),
                 data.begin() + At(recNo, DescriptionOffset + DescriptionFieldLength));
  }

  testkit::TestEnvironment env_;
  std::vector<testkit::FileEntry> entries_;
  Bytes before_, index_;
};

TEST_F(JournalRunTest, UnmarkGivesBackTheBytesBeforeTheSweep) {
  ASSERT_EQ(Sweep(), 0);
  const std::string journal = TextOf(env_.Path(Journal));
  EXPECT_EQ(std::count(journal.begin(), journal.end(), '\n'), 4) << journal;
  const Bytes swept = Data();
  for (int32_t recNo : {1, 2, 3}) PutOnLine(recNo);

  ASSERT_EQ(Unmark(false, true), 0);  // -n writes nothing
  Bytes expected = swept;
  for (int32_t recNo : {1, 2, 3})
    expected[At(recNo, FlagsOffset)] &= static_cast<uint8_t>(~OfflineBit);
  EXPECT_EQ(Data(), expected);

  ASSERT_EQ(Unmark(), 0);
  // Every byte as before the sweep, but the flags the host cleared and the entry that stays
  // off line, which keeps its mark.
  for (int32_t recNo : {1, 2, 3}) {
    std::memcpy(&expected[At(recNo, DescriptionOffset)], &before_[At(recNo, DescriptionOffset)],
                DescriptionFieldLength);
  }
  EXPECT_EQ(Data(), expected);
  for (int32_t recNo : {1, 2, 3})
    EXPECT_EQ(Description(Data(), recNo), Description(before_, recNo));
  EXPECT_NE(Description(Data(), 5), Description(before_, 5));
  EXPECT_EQ(testkit::ReadHostFile(env_.Path("ALLFILES.IX")), index_);

  // A second unmark finds nothing to do; a sweep appends to the journal it has.
  ASSERT_EQ(Unmark(), 0);
  EXPECT_EQ(Data(), expected);
  PutOnLine(5);
  Bytes data = Data();
  for (int32_t recNo : {1, 2}) data[At(recNo, FlagsOffset)] |= OfflineBit;
  testkit::WriteHostFile(env_.Path("ALLFILES.DAT"), data);
  ASSERT_EQ(Sweep(), 0);
  const std::string appended = TextOf(env_.Path(Journal));
  EXPECT_EQ(appended.substr(0, journal.size()), journal);
  EXPECT_EQ(std::count(appended.begin(), appended.end(), '\n'), 6);
}

// What each case does to entry 2 (55 characters, so the mark replaced 7 of them) or entry 1
// (10 characters: the mark padded 38 spaces) between the sweep and unmark.
struct Mismatch {
  const char* What;
  int32_t RecNo;
  std::function<void(Bytes& data, size_t record)> Change;
};

TEST_F(JournalRunTest, ALineThatDoesNotMatchIsNeverApplied) {
  const Mismatch cases[] = {
      {"renamed", 2, [](Bytes& data, size_t record) { data[record + FileNameOffset + 2] = 'U'; }},
      {"record reused in another area", 2,
       [](Bytes& data, size_t record) { data[record + AreaNumberOffset] = 9; }},
      {"description changed since", 1,
       [](Bytes& data, size_t record) { data[record + DescriptionOffset + 30] = 'x'; }},
  };
  const Bytes start = testkit::ReadHostFile(env_.Path("ALLFILES.DAT"));
  for (const Mismatch& c : cases) {
    for (bool strip : {false, true}) {
      testkit::WriteHostFile(env_.Path("ALLFILES.DAT"), start);
      testkit::WriteHostFile(env_.Path(Journal), {});
      ASSERT_EQ(Sweep(), 0) << c.What;
      Bytes data = Data();
      c.Change(data, At(c.RecNo, 0));
      data[At(c.RecNo, FlagsOffset)] &= static_cast<uint8_t>(~OfflineBit);
      testkit::WriteHostFile(env_.Path("ALLFILES.DAT"), data);
      ASSERT_EQ(Unmark(strip), 0) << c.What;
      Bytes expected = data;
      const Bytes after = Data();
      if (strip) {
        // The mark is off: the characters the mark kept, trailing spaces dropped.
        const uint8_t length = after[At(c.RecNo, DescriptionOffset)];
        EXPECT_EQ(length, c.RecNo == 1 ? 30 : 48) << c.What;
        expected[At(c.RecNo, DescriptionOffset)] = length;
      }
      EXPECT_EQ(after, expected) << c.What << (strip ? " --strip" : "");
    }
  }
}

// A journal costs a commit per batch of marks, not one per entry, and every store write of a
// batch comes after the commit of the batch's lines.
TEST(JournalBatchTest, EachBatchsLinesAreCommittedBeforeItsStoreWrites) {
  testkit::TestEnvironment env;
  std::vector<testkit::FileEntry> entries;
  const int marked = static_cast<int>(JournalBatchLimit) + 300;
  for (int i = 1; i <= marked; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "B%05d.ZIP", i);
    entries.push_back(sweep_test::MakeEntry(i, name, 1, 0x40, std::string(i % 61, 'b')));
  }
  testkit::WriteFileListStore(env.Dir(), entries);
  RunOptions options;
  options.Journal = true;
  options.JournalName = Journal;
  StartDosTrace();
  ASSERT_EQ(sweep_test::RunSweepInProcess(DefaultHeapCapacity, options), 0);
  const std::vector<DosTraceEntry> trace = TakeDosTrace();

  const std::string text = TextOf(env.Path(Journal));
  const JournalLines lines = ReadJournalLines(text);
  ASSERT_EQ(lines.Records.size(), static_cast<size_t>(marked));
  EXPECT_EQ(lines.NotUnderstood, 0u);
  std::vector<size_t> lineEnds;  // the journal's length once each line is in
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    lineEnds.push_back(at + 1);
  }

  // Every store write is to a record whose line was committed before it.
  std::set<int32_t> onDisk;
  size_t bytesWritten = 0, journalCommits = 0, storeWrites = 0;
  for (const DosTraceEntry& call : trace) {
    const bool journal = call.Name.find(Journal) != std::string::npos;
    const bool store = call.Name.find("ALLFILES.DAT") != std::string::npos;
    if (journal && call.Function == 0x40) bytesWritten += call.Count;
    if (journal && call.Function == 0x68) {
      ++journalCommits;
      for (size_t i = 0; i < lineEnds.size() && lineEnds[i] <= bytesWritten; ++i) {
        onDisk.insert(lines.Records[i].RecNo);
      }
    }
    const auto recNo = static_cast<int32_t>(call.Position / FileListRecordLength);
    if (store && call.Function == 0x40 && recNo != 0) {
      ++storeWrites;
      EXPECT_TRUE(onDisk.count(recNo)) << "record " << recNo << " written before its line";
    }
  }
  EXPECT_EQ(journalCommits, 2u);
  EXPECT_GT(storeWrites, static_cast<size_t>(marked));
}

TEST_F(JournalRunTest, TheSummaryAndTheDryRunCountTheJournalsEntries) {
  RunOptions options;
  options.Journal = true;
  options.JournalName = Journal;
  options.DryRun = true;
  env_.ResetState();
  ASSERT_EQ(sweep_test::RunSweepInProcess(DefaultHeapCapacity, options), 0);
  EXPECT_NE(sweep_test::WindowText().find("Journal entries:      4"), std::string::npos)
      << sweep_test::WindowText();
  EXPECT_FALSE(testkit::HostFileExists(env_.Path(Journal)));  // a dry run writes no journal

  options.DryRun = false;
  options.Summary = true;
  options.SummaryJson = true;
  env_.ResetState();
  TakeStderrNotes();
  ASSERT_EQ(sweep_test::RunSweepInProcess(DefaultHeapCapacity, options), 0);
  const std::vector<std::string> notes = TakeStderrNotes();
  ASSERT_GE(notes.size(), 2u);
  EXPECT_NE(std::find(notes.begin(), notes.end(), "Journal entries:      4"), notes.end());
  EXPECT_NE(notes.back().find("\"journal_entries\":4"), std::string::npos) << notes.back();
}

// Every DOS call of a sweep with a journal failed in turn: nothing is left open or allocated,
// every description that changed has its line in the journal, and a clean rerun gives the
// store an undisturbed run gives it.
TEST_F(JournalRunTest, EachFailedDosCallLeavesEveryChangeWithItsLine) {
  const Bytes start = Data();
  RunOptions options;
  options.Journal = true;
  options.JournalName = Journal;
  env_.ResetState();
  StartDosTrace();
  ASSERT_EQ(sweep_test::RunSweepInProcess(DefaultHeapCapacity, options), 0);
  const std::vector<DosTraceEntry> firstTrace = TakeDosTrace();
  const size_t calls = firstTrace.size();
  const Bytes undisturbed = Data();
  ASSERT_GT(calls, 10u);
  for (size_t n = 1; n <= calls; ++n) {
    SCOPED_TRACE("DOS call " + std::to_string(n) + " of " + std::to_string(calls));
    testkit::WriteHostFile(env_.Path("ALLFILES.DAT"), start);
    testkit::WriteHostFile(env_.Path("ALLFILES.IX"), index_);
    std::remove(env_.Path(Journal).c_str());
    env_.ResetState();
    ArmDosFault(DosFault{n, 0, DosFaultKind::DosError, 5});
    EXPECT_EQ(sweep_test::RunSweepInProcess(DefaultHeapCapacity, options), 0);
    DisarmDosFault();
    EXPECT_EQ(Engine.OpenStoreList, nullptr);
    EXPECT_EQ(HeapLiveBlockCount(), 2u * Engine.SlotCount);
    IOResult();
    CloseFile(offsweep::Sweep.AreaFile);  // the operating system closes both at a real exit
    IOResult();
    EndJournal();
    EXPECT_EQ(OpenDosHandleCount(), 0);
    EXPECT_EQ(testkit::ReadHostFile(env_.Path("ALLFILES.IX")), index_);

    const Bytes data = Data();
    const JournalLines journal = testkit::HostFileExists(env_.Path(Journal))
                                     ? ReadJournalLines(TextOf(env_.Path(Journal)))
                                     : JournalLines{};
    for (int32_t recNo = 1; recNo <= 5; ++recNo) {
      if (Description(data, recNo) == Description(start, recNo)) continue;
      FileListRecord now{};
      std::memcpy(now.data(), &data[At(recNo, 0)], now.size());
      bool found = false;
      for (const JournalRecord& line : journal.Records) {
        const FileListRecord old = EntryBeforeMark(line, now);
        found = found || (JournalNamesEntry(line, recNo, now) &&
                          Bytes(old.begin() + DescriptionOffset,
                                old.begin() + DescriptionOffset + DescriptionFieldLength) ==
                              Description(start, recNo));
      }
      EXPECT_TRUE(found) << "record " << recNo << " changed without its line";
    }
    ASSERT_EQ(Sweep(), 0);
    EXPECT_EQ(Data(), undisturbed);
  }
}

// An unmark that can change nothing says so with the exit status of a store that cannot be
// used (3), as check does, and leaves every byte as it was.
TEST_F(JournalRunTest, AnUnmarkThatCannotStartChangesNothingAndExitsThree) {
  ASSERT_EQ(Sweep(), 0);
  for (int32_t recNo : {1, 2}) PutOnLine(recNo);
  const auto swept = testkit::SnapshotDirectory(env_.Dir());

  const std::string journal = env_.Path(Journal);
  std::rename(journal.c_str(), (journal + ".away").c_str());
  EXPECT_EQ(Unmark(), 3);  // the journal cannot be read
  std::rename((journal + ".away").c_str(), journal.c_str());
  EXPECT_EQ(testkit::SnapshotDirectory(env_.Dir()), swept);

  const std::string index = env_.Path("ALLFILES.IX");
  std::rename(index.c_str(), (index + ".away").c_str());
  EXPECT_EQ(Unmark(), 3);  // the store cannot be opened
  std::rename((index + ".away").c_str(), index.c_str());
  EXPECT_EQ(testkit::SnapshotDirectory(env_.Dir()), swept);

  EXPECT_EQ(Unmark(), 0);  // with both back, it does its work
  for (int32_t recNo : {1, 2}) EXPECT_EQ(Description(Data(), recNo), Description(before_, recNo));
}

TEST_F(JournalRunTest, AJournalThatCannotBeWrittenChangesNoStoreByte) {
  const auto store = testkit::SnapshotDirectory(env_.Dir());
  // A directory that is not there, then a write refused and a write cut short.
  EXPECT_EQ(Sweep("NOWHERE/MARKS.TXT"), 0);
  std::vector<std::string> notes = TakeStderrNotes();
  ASSERT_FALSE(notes.empty());
  EXPECT_NE(notes.back().find("the journal NOWHERE/MARKS.TXT cannot be written: path not found"),
            std::string::npos)
      << notes.back();
  EXPECT_EQ(testkit::SnapshotDirectory(env_.Dir()), store);

  for (const DosFault& fault : {DosFault{1, 0x40, DosFaultKind::DosError, 5},
                                DosFault{1, 0x40, DosFaultKind::ShortCount, 3},
                                DosFault{1, 0x68, DosFaultKind::DosError, 5},
                                DosFault{1, 0x40, DosFaultKind::CriticalError, 2}}) {
    RunOptions options;
    options.Journal = true;
    options.JournalName = Journal;
    env_.ResetState();
    ArmDosFault(fault);
    EXPECT_EQ(sweep_test::RunSweepInProcess(DefaultHeapCapacity, options), 0);
    EXPECT_TRUE(DosFaultFired());
    DisarmDosFault();
    notes = TakeStderrNotes();
    ASSERT_FALSE(notes.empty());
    EXPECT_NE(notes.back().find("cannot be written"), std::string::npos) << notes.back();
    EXPECT_NE(notes.back().find("were not marked"), std::string::npos) << notes.back();
    EXPECT_EQ(testkit::ReadHostFile(env_.Path("ALLFILES.DAT")), before_);
    EXPECT_EQ(testkit::ReadHostFile(env_.Path("ALLFILES.IX")), index_);
    IOResult();
    CloseFile(offsweep::Sweep.AreaFile);
    IOResult();
    EXPECT_EQ(OpenDosHandleCount(), 0);
    EXPECT_EQ(Engine.OpenStoreList, nullptr);
  }
  // The next run with a journal that can be written marks them. The run whose commit failed
  // left its four lines (for marks it never made: they match what this run marks as well);
  // the one cut short left a piece of a line, which is passed over and ended.
  ASSERT_EQ(Sweep(), 0);
  EXPECT_NE(Data(), before_);
  const std::string text = TextOf(env_.Path(Journal));
  const JournalLines lines = ReadJournalLines(text);
  EXPECT_EQ(lines.Records.size(), 8u) << text;
  EXPECT_EQ(lines.NotUnderstood, 1u) << text;
}

}  // namespace
