// The verifier on every kind of damage the test kit can make, one case per kind: the exact
// line check prints for it; and nothing at all on sound stores.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "engine/save_file_verdict.h"
#include "platform/dos/emulated_dos.h"
#include "testkit/filelist.h"
#include "testkit/savefile_writer.h"
#include "verify_fixture.h"

using namespace offsweep;

namespace verifiertest {
namespace {

using testkit::BuiltKey;
using Keys = std::vector<BuiltKey>;

// Where page n of the example key lies in its index file (one key: rows of one page).
size_t PageAt(int32_t page) { return testkit::PageOffsetOf({ExampleKey()}, 1, page); }
// Record 0 is the data file's header, so record 4 starts at byte 128, and offsets below 32 in the
// cases are header fields.
size_t RecordAt(int32_t record) { return static_cast<size_t>(record) * 32; }

// One kind of damage, applied in up to two stages. EditKeys changes the tree, so the files are
// laid out around the wrong value; EditFiles changes raw bytes at offsets that exist only after
// the layout. A case may use either or both.
struct DamageCase {
  // Shown in the trace of a failing case, and also a selector: the test of the save file verdict
  // picks the cases whose title contains "save file", so such a case must set EditFiles.
  const char* Title;
  void (*EditKeys)(Keys& keys);          // before the files are laid out; may be null
  void (*EditFiles)(StoreImage& image);  // after; may be null
  // Compared as a whole line, not as a part of one. If it contains ": problem: ", the report must
  // also count at least one problem.
  const char* Line;                      // a line the check must print
  // Also the upper bound of valid record numbers. A case whose tree names records above 5 must
  // raise it, as the nine-page case does, or its entries would be out of range as well.
  int32_t Records = 5;
};

// Takes the place of a null EditFiles, so that the loop over the cases can make the same call
// either way.
void Nothing(StoreImage&) {}

// In key order the undamaged tree reads b, d, m, p, t for records 1 to 5. With key length 1 an
// item takes 10 bytes and a page 6 + 62 * 10 = 626, so a PageLength of 627 fits no key length, and
// 564 = 6 + 62 * 9 would mean key length 0. The damage in a case may bring out more lines than the
// one named.
const DamageCase DamageCases[] = {
    // The damaged pages the navigation refuses.
    {"item count 63", nullptr, [](StoreImage& f) { testkit::PutLe16(f.Index, PageAt(2), 63); },
     "T.IX key 1 page 2: problem: ItemCount 63 is above 62"},
    {"item count 65535", nullptr,
     [](StoreImage& f) { testkit::PutLe16(f.Index, PageAt(2), 0xFFFF); },
     "T.IX key 1 page 2: problem: ItemCount 65535 is above 62"},
    {"key length byte 200", nullptr,
     [](StoreImage& f) { f.Index[PageAt(3) + ItemOffset(1, 1) + 8] = 200; },
     "T.IX key 1 page 3 item 1: problem: key length byte 200 is above the key length 1"},
    {"key length byte 2 in a key of length 1", nullptr,
     [](StoreImage& f) { f.Index[PageAt(3) + ItemOffset(2, 1) + 8] = 2; },
     "T.IX key 1 page 3 item 2: problem: key length byte 2 is above the key length 1"},
    {"child link back to an ancestor", [](Keys& k) { k[0].Pages[1].LeftChild = 1; }, nullptr,
     "T.IX key 1 page 2: problem: LeftChild 1 leads to a page the tree reaches a second time"},
    {"child link to its own page", [](Keys& k) { k[0].Pages[2].Items[1].Child = 3; }, nullptr,
     "T.IX key 1 page 3 item 2: problem: child link 3 leads to a page the tree reaches a "
     "second time"},
    {"descent deeper than eight levels",
     [](Keys& k) {
       // Nine pages, each the LeftChild of the one before, one entry each in key order.
       k[0].Pages.assign(9, {});
       // Page 1 gets record 9 with "i", and page 9 gets record 1 with "a". Every LeftChild thus
       // holds a smaller text than its parent, and the tree is in key order with only its depth
       // wrong: page 8 is on level 8, so its child would be on level 9.
       for (int i = 0; i < 9; ++i) {
         // Pages[i] is page i + 1, so its child is page i + 2; the last page gets 0, which means
         // no child.
         k[0].Pages[static_cast<size_t>(i)].LeftChild = i < 8 ? i + 2 : 0;
         k[0].Pages[static_cast<size_t>(i)].Items = {{9 - i, 0, std::string(1, char('i' - i))}};
       }
       // With the count left at 3, the links to pages 4 and up would be reported as outside the
       // key's pages and not for their depth.
       k[0].Header.AllocatedCount = 9;
     },
     nullptr,
     "T.IX key 1 page 8: problem: LeftChild 9 leads to level 9, deeper than the 8 levels a "
     "walk can follow",
     9},
    {"child link to page 50", [](Keys& k) { k[0].Pages[0].Items[0].Child = 50; }, nullptr,
     "T.IX key 1 page 1 item 1: problem: child link 50 lies outside the key's pages 1..3"},
    {"child link to page -3", [](Keys& k) { k[0].Pages[0].Items[0].Child = -3; }, nullptr,
     "T.IX key 1 page 1 item 1: problem: child link -3 lies outside the key's pages 1..3"},
    {"child link to page 1000", [](Keys& k) { k[0].Pages[0].Items[0].Child = 1000; }, nullptr,
     "T.IX key 1 page 1 item 1: problem: child link 1000 lies outside the key's pages 1..3"},
    {"root outside the pages", [](Keys& k) { k[0].Header.RootPage = 9; }, nullptr,
     "T.IX key 1: problem: RootPage 9 lies outside the key's pages 1..3"},
    {"child page past the end of the file",
     [](Keys& k) {
       // Raised so that link 5 is within the key's pages 1..5. The file still holds 3 pages, so
       // the link fails on the end of the file and not on the range, as link 50 does above.
       k[0].Header.AllocatedCount = 5;
       k[0].Pages[0].Items[0].Child = 5;
     },
     nullptr,
     "T.IX key 1 page 1 item 1: problem: child link 5 lies past the end of the index file"},
    {"pages allocated past the end of the file", [](Keys& k) { k[0].Header.AllocatedCount = 5; },
     nullptr,
     "T.IX key 1: problem: AllocatedCount 5, but the index file holds only 3 pages of this key"},
    {"root without items", nullptr,
     [](StoreImage& f) {
       // Both the count and LeftChild must be cleared: an item count of 0 alone would leave
       // LeftChild leading to page 2. The data file is untouched, so its 5 records are still live
       // and none of them has an entry.
       testkit::PutLe16(f.Index, PageAt(1), 0);
       testkit::PutLe32(f.Index, PageAt(1) + 2, 0);
     },
     "T.IX key 1: problem: 5 live records have no entry in this key (the first is record 1)"},
    {"root without items: its pages are lost", nullptr,
     [](StoreImage& f) {
       // The same damage seen from the pages: 3 are allocated, the tree reaches only the root and
       // the free chain is empty, which leaves pages 2 and 3 unaccounted for. Lost pages are a
       // note, while the missing entries in the case above are a problem.
       testkit::PutLe16(f.Index, PageAt(1), 0);
       testkit::PutLe32(f.Index, PageAt(1) + 2, 0);
     },
     "T.IX key 1: note: 2 pages are neither in the tree nor on the free chain"},
    // Order, records and entries.
    {"entries out of order within a page",
     [](Keys& k) { std::swap(k[0].Pages[1].Items[0], k[0].Pages[1].Items[1]); }, nullptr,
     "T.IX key 1 page 2 item 2: problem: entry \"b\" (record 1) does not come after \"d\" "
     "(record 2)"},
    {"entries out of order across pages", [](Keys& k) { k[0].Pages[2].Items[0].Key = "a"; },
     nullptr,
     "T.IX key 1 page 3 item 1: problem: entry \"a\" (record 4) does not come after \"m\" "
     "(record 3)"},
    {"equal texts in a key without duplicates", [](Keys& k) { k[0].Pages[2].Items[0].Key = "m"; },
     nullptr,
     "T.IX key 1 page 3 item 1: problem: entry \"m\" (record 4) repeats the key text of \"m\" "
     "(record 3) in a key without duplicates"},
    {"equal entries in a key with duplicates",
     [](Keys& k) {
       // With duplicates allowed, equal texts are in order as long as their record numbers rise.
       // The new entry repeats the root's item in both text and record, so it still does not come
       // after it.
       k[0].Header.AllowDuplicates = 1;
       k[0].Pages[2].Items[0] = {3, 0, "m"};
     },
     nullptr,
     "T.IX key 1 page 3 item 1: problem: entry \"m\" (record 3) does not come after \"m\" "
     "(record 3)"},
    {"record number out of range", [](Keys& k) { k[0].Pages[1].Items[0].RecNo = 99; }, nullptr,
     "T.IX key 1 page 2 item 1: problem: record number 99 lies outside the records 1..5"},
    {"record with two entries", [](Keys& k) { k[0].Pages[2].Items[1].RecNo = 4; }, nullptr,
     "T.IX key 1 page 3 item 2: problem: record 4 has a second entry in this key"},
    {"record on the free chain", nullptr,
     [](StoreImage& f) {
       testkit::PutLe32(f.Data, 0, 4);  // FreeHead
       testkit::PutLe32(f.Data, 4, 1);  // FreeCount
       // The first four bytes of a free record hold the number of the next one, and 0 ends the
       // chain. The chain then has one record, in agreement with FreeCount 1, so the chain itself
       // is sound and the conflict is with the entry "p", which still names record 4.
       testkit::PutLe32(f.Data, RecordAt(4), 0);
     },
     "T.IX key 1 page 3 item 1: problem: record 4 is on the free chain"},
    // Free chains.
    {"free-chain loop in the data file", nullptr,
     [](StoreImage& f) {
       // The head leads to record 2, which links to 3, which links back to 2. FreeCount agrees
       // with the 2 records passed, so comparing counts would not show the loop; it shows when
       // record 2 is reached again.
       testkit::PutLe32(f.Data, 0, 2);
       testkit::PutLe32(f.Data, 4, 2);
       testkit::PutLe32(f.Data, RecordAt(2), 3);
       testkit::PutLe32(f.Data, RecordAt(3), 2);
     },
     "T.DAT record 3: problem: free chain link to record 2 closes a loop (2 passed)"},
    {"free-chain link out of range", nullptr,
     [](StoreImage& f) {
       // The head is good and the bad link is stored in record 2, so the line names that record.
       // In the next case the head itself is bad, and the line names only the file.
       testkit::PutLe32(f.Data, 0, 2);
       testkit::PutLe32(f.Data, 4, 1);
       testkit::PutLe32(f.Data, RecordAt(2), 77);
     },
     "T.DAT record 2: problem: free chain link to record 77 lies outside 1..5"},
    {"free-chain head out of range", nullptr, [](StoreImage& f) { testkit::PutLe32(f.Data, 0, 6); },
     "T.DAT: problem: free chain link to record 6 lies outside 1..5"},
    {"free chain shorter than FreeCount", nullptr,
     [](StoreImage& f) { testkit::PutLe32(f.Data, 4, 1); },
     "T.DAT: problem: FreeCount 1, but the free chain holds 0"},
    {"free-chain loop of pages",
     [](Keys& k) {
       // Pages 4 and 5 must count as allocated, or the head and the links would be out of range
       // before the loop could be seen.
       k[0].Header.AllocatedCount = 5;
       k[0].Header.FreeHead = 4;
       k[0].Header.FreeCount = 2;
       k[0].Pages.resize(5);  // pages 4 and 5 laid out empty, then linked below
     },
     [](StoreImage& f) {
       // A free page keeps its link in its first four bytes, where a tree page has its item count
       // and the start of LeftChild. The two pages are linked to each other here, 4 to 5 and 5 to
       // 4.
       testkit::PutLe32(f.Index, PageAt(4), 5);
       testkit::PutLe32(f.Index, PageAt(5), 4);
     },
     "T.IX key 1 page 5: problem: free chain link to page 4 closes a loop (2 passed)"},
    {"page in the tree and on the free chain",
     [](Keys& k) {
       // Page 3 stays the child of the root's item while the free chain starts at it. The 0
       // written to its first four bytes afterwards ends the chain after one page, and also sets
       // the page's item count to 0, so the entries of records 4 and 5 disappear too.
       k[0].Header.FreeHead = 3;
       k[0].Header.FreeCount = 1;
     },
     [](StoreImage& f) { testkit::PutLe32(f.Index, PageAt(3), 0); },
     "T.IX key 1 page 3: problem: the page is in the tree and on the free chain"},
    // Header fields.
    {"record length below the header", nullptr,
     [](StoreImage& f) { testkit::PutLe32(f.Data, 12, 20); },
     "T.DAT: problem: RecordLength 20 is below the 21 bytes of the header (the store does not "
     "open)"},
    {"more than ten keys", nullptr, [](StoreImage& f) { f.Data[16] = 11; },
     "T.DAT: problem: KeyCount 11 is above 10 (the store does not open; the index is not "
     "checked)"},
    {"index marked invalid", nullptr, [](StoreImage& f) { f.Data[20] = 1; },
     "T.DAT: problem: IndexInvalid is 1: the index is marked invalid (the store does not open)"},
    {"FreeCount above AllocatedCount", nullptr,
     [](StoreImage& f) { testkit::PutLe32(f.Data, 4, 9); },
     "T.DAT: problem: FreeCount 9 lies outside 0..AllocatedCount 5"},
    {"negative AllocatedCount", nullptr, [](StoreImage& f) { testkit::PutLe32(f.Data, 8, -1); },
     "T.DAT: problem: AllocatedCount -1 is negative"},
    {"records allocated past the end of the file", nullptr,
     [](StoreImage& f) { testkit::PutLe32(f.Data, 8, 8); },
     "T.DAT: problem: AllocatedCount 8, but the file holds only 5 records"},
    {"a file ending inside a record", nullptr,
     [](StoreImage& f) { f.Data.resize(f.Data.size() - 5); },
     "T.DAT: note: the file ends 27 bytes into a record past the last whole one"},
    {"page length 627", [](Keys& k) { k[0].Header.PageLength = 627; }, nullptr,
     "T.IX key 1: problem: PageLength 627 fits no key length of 1 to 30 (the store does not "
     "open with 10120)"},
    {"page length 564 (key length 0)", [](Keys& k) { k[0].Header.PageLength = 564; }, nullptr,
     "T.IX key 1: problem: PageLength 564 fits no key length of 1 to 30 (the store does not "
     "open with 10121)"},
    {"key FreeCount negative", [](Keys& k) { k[0].Header.FreeCount = -1; }, nullptr,
     "T.IX key 1: problem: FreeCount -1 lies outside 0..AllocatedCount 3"},
    {"index file shorter than the key's header", nullptr, [](StoreImage& f) { f.Index.resize(20); },
     "T.IX key 1: problem: the index file ends before this key's header at byte 0 (the store "
     "does not open)"},
    {"no index file", nullptr, [](StoreImage& f) { f.Index.clear(); },
     "T.IX: problem: the index file cannot be read: file not found (the store does not open)"},
    // Save files: the verdict that every program gives, as the replay would act on it.
    {"empty save file", nullptr, [](StoreImage& f) { f.Save = Bytes{0}; },
     "T.DIA: note: the save file is empty (its header byte alone): nothing to replay"},
    {"save file of 0 bytes", nullptr, [](StoreImage& f) { f.Save = Bytes{}; },
     "T.DIA: note: 0 bytes, no whole block: nothing to replay; a sweep (offsweep without "
     "--dry-run) empties the save file and goes on; until then a dry run, dump and stats refuse "
     "the store (check reads it)"},
    {"closed save file", nullptr, [](StoreImage& f) { f.Save = testkit::MakeClosedSaveFile(1); },
     "T.DIA: note: the save file is closed: nothing to replay"},
    {"pending save file", nullptr,
     [](StoreImage& f) {
       // The values follow the order of the data file's header: no free records, 5 allocated, 32
       // bytes each, 1 key, index not marked invalid. They repeat what T already has, so the store
       // still opens after a replay. The end block is not counted in the "1 block" of the line.
       testkit::DataFileHeader header{0, 0, 5, 32, 1, 0};
       f.Save = testkit::MakeSaveFile(
           {testkit::EncodeDataHeaderBlock(header), testkit::EncodeEndBlock()});
     },
     "T.DIA: problem: an interrupted update of 1 block waits to be replayed: a sweep (offsweep "
     "without --dry-run) replays it and goes on; until then a dry run, dump and stats refuse "
     "the store (check reads it)"},
    {"pending save file with a bad tag", nullptr,
     [](StoreImage& f) {
       // The save file's header byte and the first block take 35 bytes together, so the bad tag
       // lies at byte 35. The good block before it is why the line speaks of 1 block applied
       // before the refusal.
       testkit::DataFileHeader header{0, 0, 5, 32, 1, 0};
       f.Save = testkit::MakeSaveFile({testkit::EncodeDataHeaderBlock(header),
                                       testkit::EncodeTag(63), testkit::EncodeEndBlock()});
     },
     "T.DIA: problem: damaged: block 2 (at byte 35) is tag 63, which is no block; the replay "
     "refuses it (engine error 10180) after applying the 1 block before it, so no sweep opens "
     "the store while the save file is there. Moving the save file aside lets the store open "
     "as its files stand; offsweep-store check then shows what that leaves"},
    {"pending save file cut short inside a block", nullptr,
     [](StoreImage& f) {
       // The first block ends at byte 35, so a file cut to 50 bytes stops 15 bytes into the second
       // block. One whole block remains to be applied.
       testkit::DataFileHeader header{0, 0, 5, 32, 1, 0};
       f.Save = testkit::CutShort(testkit::MakeSaveFile({testkit::EncodeDataHeaderBlock(header),
                                                         testkit::EncodeDataHeaderBlock(header)}),
                                  50);
     },
     "T.DIA: problem: an interrupted update, cut short after 1 block: a sweep (offsweep "
     "without --dry-run) applies those, drops the rest and goes on; until then a dry run, dump "
     "and stats refuse the store (check reads it)"},
    {"pending save file without an end block", nullptr,
     [](StoreImage& f) {
       testkit::DataFileHeader header{0, 0, 5, 32, 1, 0};
       // The block is whole here, yet without an end block the update still counts as cut short,
       // and the line is the same as for a cut inside a block.
       f.Save = testkit::MakeSaveFile({testkit::EncodeDataHeaderBlock(header)});
     },
     "T.DIA: problem: an interrupted update, cut short after 1 block: a sweep (offsweep "
     "without --dry-run) applies those, drops the rest and goes on; until then a dry run, dump "
     "and stats refuse the store (check reads it)"},
    {"pending save file naming a key the store lacks", nullptr,
     [](StoreImage& f) {
       // T has only key 1. The bad block is the first one, so nothing is applied before the
       // refusal, and the line leaves out the count of applied blocks that the bad tag case has.
       testkit::SavePageImage page;
       page.KeyNo = 2;
       page.KeyLength = 1;
       page.Items = {{1, 0, "b"}};
       f.Save =
           testkit::MakeSaveFile({testkit::EncodePageImageBlock(page), testkit::EncodeEndBlock()});
     },
     "T.DIA: problem: damaged: block 1 (at byte 1) is a page image of key 2, which the store "
     "lacks; the replay refuses it (engine error 10180), so no sweep opens the store while the "
     "save file is there. Moving the save file aside lets the store open as its files stand; "
     "offsweep-store check then shows what that leaves"},
    {"pending save file with a page past the end of its key", nullptr,
     [](StoreImage& f) {
       testkit::SavePageImage page;
       page.KeyNo = 1;
       page.KeyLength = 1;
       // Key 1 exists and the key length fits, so the page number alone is at fault: 5000 against
       // the key's 3 pages.
       page.PageNo = 5000;
       page.Items = {{1, 0, "b"}};
       f.Save =
           testkit::MakeSaveFile({testkit::EncodePageImageBlock(page), testkit::EncodeEndBlock()});
     },
     "T.DIA: problem: damaged: block 1 (at byte 1) is a page image for page 5000 of key 1, "
     "past the end of the key's 3 pages; the replay refuses it (engine error 10180), so no "
     "sweep opens the store while the save file is there. Moving the save file aside lets the "
     "store open as its files stand; offsweep-store check then shows what that leaves"},
};

// Each case starts from a new example tree, so no damage carries over to the next. The expected
// line need only be among those printed, because one piece of damage can show in several places; a
// failure prints the whole list.
TEST_F(VerifyTest, EveryKindOfDamageHasItsLine) {
  for (const DamageCase& c : DamageCases) {
    SCOPED_TRACE(c.Title);
    Keys keys = {ExampleKey()};
    if (c.EditKeys != nullptr) c.EditKeys(keys);
    // Lay turns the keys into bytes here, so EditKeys must have run before it, and EditFiles can
    // only work on what it returns.
    StoreImage image = Lay(keys, c.Records);
    (c.EditFiles != nullptr ? c.EditFiles : Nothing)(image);
    Write(image);
    const std::vector<std::string> lines = Check();
    // Damage is a result of the check and not a failure of the engine, so Outcome stays good even
    // for stores that the lines say do not open.
    EXPECT_TRUE(Outcome.LastOk);
    EXPECT_TRUE(report.Readable);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.Line), lines.end())
        << ::testing::PrintToString(lines);
    // Notes are counted apart from problems, so a case that expects a note asks nothing of the
    // problem count.
    if (std::string(c.Line).find(": problem: ") != std::string::npos) {
      EXPECT_GT(report.Problems, 0);
    }
    // Asked once per case, so that a handle left open is tied to the damage that caused it.
    EXPECT_EQ(OpenDosHandleCount(), 0);
  }
}

// The verdict is the replay's: for each save file above, a store whose save file is damaged
// is one that an open for writing refuses with 10180, and one that awaits replay opens and
// leaves the save file as its header byte alone or gone.
TEST_F(VerifyTest, TheSaveFileVerdictIsWhatTheReplayDoes) {
  for (const DamageCase& c : DamageCases) {
    if (std::string(c.Title).find("save file") == std::string::npos) continue;
    SCOPED_TRACE(c.Title);
    // The save file cases have no EditKeys to run. T's own data and index files are sound here, so
    // the save file alone decides whether the store opens.
    StoreImage image = Lay({ExampleKey()}, c.Records);
    c.EditFiles(image);
    Write(image);
    Check();
    const SaveFileShape shape = report.SaveFile;
    // The verifier and JudgeSaveFile must agree on the same file. Both have to be asked before the
    // store is opened, because the replay in that open changes the save file.
    EXPECT_EQ(JudgeSaveFile("T").Shape, shape);
    StoreHandle store = nullptr;
    OpenStore(store, "T", false, false, false, false);
    // A refused open leaves no store to close, so only the other branch calls CloseStore. The
    // handle count below must be zero after both.
    if (SaveFileStopsSweep(shape)) {
      EXPECT_FALSE(Outcome.LastOk);
      EXPECT_EQ(Outcome.LastResult, ResultReplayFailed);
    } else {
      EXPECT_TRUE(Outcome.LastOk) << Outcome.LastResult;
      CloseStore(store);
    }
    EXPECT_EQ(OpenDosHandleCount(), 0);
  }
}

// The undamaged store of the cases above, and the store a pending save file's absence leaves:
// nothing to say, not even a note.
TEST_F(VerifyTest, TheExampleStoreIsClean) {
  Write(Lay({ExampleKey()}));
  EXPECT_EQ(Check(), std::vector<std::string>{});
  EXPECT_EQ(report.Problems, 0);
  EXPECT_EQ(report.SaveFile, SaveFileShape::None);
  // An ASSERT, because the lines after it index Keys[0].
  ASSERT_EQ(report.Keys.size(), 1u);
  EXPECT_EQ(report.Keys[0].Depth, 2);
  EXPECT_EQ(report.Keys[0].Pages, 3);
  // One item in the root and two in each of the two leaves.
  EXPECT_EQ(report.Keys[0].Items, 5);
}

// A data file that cannot be read gives no finding lines at all. The answer is in Readable and
// UnreadableCode, which RunCheck turns into an error message and its own exit status.
TEST_F(VerifyTest, AStoreThatCannotBeReadAtAllIsSaidToBe) {
  // The second case has 20 bytes, one fewer than the 21 of the header, so the file opens but the
  // read of its header comes up short.
  struct {
    const char* Title;
    Bytes Data;  // empty: no data file
    uint16_t Code;
  } const cases[] = {{"no data file", {}, ResultFileNotFound},
                     {"a data file shorter than its header", Bytes(20, 0), ResultReadShort}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    // Removed in each round, so that the case with empty Data has no file whatever the order of
    // the cases.
    std::remove(env.Path("T.DAT").c_str());
    if (!c.Data.empty()) testkit::WriteHostFile(env.Path("T.DAT"), c.Data);
    EXPECT_EQ(Check(), std::vector<std::string>{});
    EXPECT_FALSE(report.Readable);
    EXPECT_EQ(report.UnreadableCode, c.Code);
    EXPECT_EQ(OpenDosHandleCount(), 0);
  }
}

// A data file whose header DOS will not hand over is unreadable too, with the read's code: its
// fields are not taken for zeros and reported as damage.
TEST_F(VerifyTest, AStoreWhoseHeaderCannotBeReadIsSaidToBe) {
  // 0x3F is the DOS function that reads from a file handle, so the fault strikes a read and not
  // the opening of the file. The two kinds of fault must come out as different result codes.
  struct {
    const char* Title;
    DosFault Fault;
    uint16_t Code;
  } const cases[] = {
      {"a read error", {1, 0x3F, DosFaultKind::DosError, 5}, ResultDosError},
      {"a drive not ready", {1, 0x3F, DosFaultKind::CriticalError, 2}, ResultDriveNotReady}};
  // One write serves both cases, since the fault acts on the DOS call and the files on disk stay
  // sound.
  Write(Lay({ExampleKey()}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    ArmDosFault(c.Fault);
    EXPECT_EQ(Check(), std::vector<std::string>{});
    // Shows that the failure came from the armed fault, that is, that the check did reach a read.
    EXPECT_TRUE(DosFaultFired());
    // Disarmed before the next case arms its own fault, so that neither can affect the other.
    DisarmDosFault();
    EXPECT_FALSE(report.Readable);
    EXPECT_EQ(report.UnreadableCode, c.Code);
    // Header fields taken for zeros would be counted here: a RecordLength of 0, for one, is below
    // the 21 bytes of the header.
    EXPECT_EQ(report.Problems, 0);
    // Unlike damage, a failed read does leave Outcome failed, with the same code that the report
    // carries.
    EXPECT_FALSE(Outcome.LastOk);
    EXPECT_EQ(Outcome.LastResult, c.Code);
    EXPECT_EQ(OpenDosHandleCount(), 0);
  }
}

// Sound stores of many shapes from the test kit: no finding at all.
TEST_F(VerifyTest, SoundGeneratedStoresAreClean) {
  // The plan for one key's tree. Its entries name records 1 to Entries, one entry for each record.
  struct Shape {
    int KeyLength;
    int ItemsPerPage;
    bool Duplicates;
    int Entries;
  };
  // Each inner list is one store with a key per shape. They cover one-character keys, full pages
  // of 62 items, pages of a single item, a key without entries, and three keys of different
  // lengths over the same records.
  const std::vector<std::vector<Shape>> stores = {
      {{1, 2, false, 26}},  // texts of one character: a to z
      {{30, 62, false, 1000}}, {{12, 1, true, 40}},
      {{10, 4, true, 0}},      {{8, 3, false, 300}, {16, 5, true, 300}, {30, 62, false, 300}},
  };
  for (const auto& shapes : stores) {
    Keys keys;
    int32_t records = 0;
    for (const Shape& s : shapes) {
      testkit::BTreeKeyPlan plan;
      plan.KeyLength = s.KeyLength;
      plan.ItemsPerPage = s.ItemsPerPage;
      plan.AllowDuplicates = s.Duplicates;
      // With duplicates, i = 4 and i = 5 both give n = 2, so records 5 and 6 share the text "Aac"
      // and stand in rising record order.
      for (int i = 0; i < s.Entries; ++i) {
        // Ascending texts; with duplicates, pairs of equal texts in record order.
        const int n = s.Duplicates ? i / 2 : i;
        // Counts in base 26 from the right, so that the texts ascend with n: n = 25 gives "Aaz", n
        // = 26 gives "Aba" and n = 700 gives "Bay".
        std::string text = {static_cast<char>('A' + n / 676), static_cast<char>('a' + n / 26 % 26),
                            static_cast<char>('a' + n % 26)};
        // A key shorter than three characters keeps the end of the text. With KeyLength 1,
        // substr(2) leaves only the last letter, which would start again at "a" after 26 entries,
        // so that shape must not have more.
        plan.Entries.push_back({text.substr(3 - std::min(3, s.KeyLength)), i + 1});
      }
      keys.push_back(testkit::BuildBTree(plan));
      // The keys of a store index the same records, so the largest entry count sets the number of
      // records. A key with fewer entries than that would be reported for live records without an
      // entry, which is why the shapes of one store have equal counts.
      records = std::max(records, s.Entries);
    }
    Write(Lay(keys, records));
    // A builder that fills pages of one item leaves its leaves at different depths, which
    // every reader copes with: a note, the only finding allowed.
    for (const std::string& line : Check()) {
      EXPECT_NE(line.find(": note: leaves lie at depths"), std::string::npos) << line;
    }
    // The loop above lets one kind of note through, but a problem is never allowed.
    EXPECT_EQ(report.Problems, 0);
    EXPECT_TRUE(report.Readable);
  }

  // A generated file list, repeated names included.
  testkit::FileListOptions options;
  options.EntryCount = 2500;
  // A fixed seed, so that each run checks the same list.
  options.Seed = 99;
  options.RepeatNamePercent = 5;
  testkit::WriteFileListStore(env.Dir(), testkit::GenerateFileList(options));
  // Counts findings of both levels, so here even a note fails the test. VerifyStore is called
  // directly because Check is bound to store T.
  int findings = 0;
  VerifyStore(
      "ALLFILES", [&](const VerifyFinding&) { ++findings; }, report);
  EXPECT_EQ(findings, 0);
  // No findings alone would also fit a store that could not be read; these two counts show that
  // the header of the generated store was.
  EXPECT_EQ(report.AllocatedCount, 2500);
  EXPECT_EQ(report.KeyCount, 2);
}

}  // namespace
}  // namespace verifiertest
