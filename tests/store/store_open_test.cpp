// Opening and closing stores: file names, the save file's states, the key descriptors set up
// from the key headers, the page-length check, and what the close writes.
#include <filesystem>

#include "engine/engine_state.h"
#include "engine/store/store.h"
#include "platform/base/little_endian.h"
#include "platform/dos/emulated_dos.h"
#include "platform/runtime/heap.h"
#include "tests/store/store_fixture.h"

using namespace offsweep;

namespace storetest {
namespace {

using StoreOpenTest = StoreTest;

// Checks how one base name becomes the names on disk, and how a list joined by semicolons yields
// its first name and the remainder.
TEST(StoreNames, MakeFileNameAndSplitStoreName) {
  struct Name {
    const char* Base;
    const char* Extension;
    const char* Expected;
  };
  const Name names[] = {
      {"ALLFILES", "DAT", "ALLFILES.DAT"},
      {"ALLFILES.XYZ", "IX", "ALLFILES.IX"},
      {"..\\DB\\ALLFILES", "DIA", "..\\DB\\ALLFILES.DIA"},
      {"D.B\\FILES", "DAT", "D.B\\FILES.DAT"},  // a '.' in a directory is no extension
      {"A.B/FILES", "DAT", "A.DAT"},            // only '\' separates directories
      {"FILES.", "IX", "FILES.IX"},
  };
  for (const Name& n : names) EXPECT_EQ(MakeFileName(n.Base, n.Extension), n.Expected) << n.Base;
  // The whole name is cut at 64 characters, so a base of 70 leaves no room for any extension.
  EXPECT_EQ(MakeFileName(std::string(70, 'B'), "DAT"), std::string(64, 'B'));
  // 62 characters plus ".DAT" would make 66; the cut at 64 keeps the dot and one letter of the
  // extension.
  EXPECT_EQ(MakeFileName(std::string(62, 'B'), "DAT"), std::string(62, 'B') + ".D");

  // Blanks go wherever they stand, within a path too. The cut is at the first semicolon alone, so
  // the rest still holds the later names.
  StoreNameParts parts = SplitStoreName(" D:\\DB\\ FILES ;D:\\IDX\\FILES;THIRD");
  EXPECT_EQ(parts.First, "D:\\DB\\FILES");
  EXPECT_EQ(parts.Rest, "D:\\IDX\\FILES;THIRD");
  // The rest can be split again, which is how the second name of a list is reached.
  EXPECT_EQ(SplitStoreName(parts.Rest).First, "D:\\IDX\\FILES");
  // Without a semicolon both parts are the same name, so one base serves for the data file and the
  // index alike.
  parts = SplitStoreName(" ALL FILES ");
  EXPECT_EQ(parts.First, "ALLFILES");
  EXPECT_EQ(parts.Rest, "ALLFILES");
  // The first name is cut at 192 characters, a separate limit from the 64 of a file name.
  EXPECT_EQ(SplitStoreName(std::string(300, 'C')).First.size(), 192u);
}

TEST_F(StoreOpenTest, BaseNamesFindTheirFiles) {
  std::filesystem::create_directories(env.Path("DB"));
  std::filesystem::create_directories(env.Path("IDX"));
  StoreLayout layout = StandardLayout();
  Bytes data = File("ALLFILES.DAT");
  Bytes index = File("ALLFILES.IX");
  testkit::WriteHostFile(env.Path("DB/FILES.DAT"), data);
  testkit::WriteHostFile(env.Path("IDX/FILES.IX"), index);
  // The third base takes the data file from DB and the index from IDX; a third name in the list is
  // passed over.
  for (const char* base : {" ALL FILES ", "ALLFILES.XYZ", "DB\\FILES;IDX\\FILES;IGNORED"}) {
    StoreHandle store = nullptr;
    // Save mode is on so that the save file outlasts the close, which lets the checks after the
    // loop see where it was made.
    OpenStore(store, base, false, false, true, false);
    EXPECT_TRUE(Outcome.LastOk) << base << ": " << Outcome.LastResult;
    CloseStore(store);
    EXPECT_TRUE(Outcome.LastOk) << base;
  }
  // The save files lie beside the data files.
  EXPECT_TRUE(Exists("ALLFILES.DIA"));
  EXPECT_TRUE(Exists("DB/FILES.DIA"));
  EXPECT_FALSE(Exists("IDX/FILES.DIA"));
}

TEST_F(StoreOpenTest, SaveFileStatesAtOpen) {
  enum class Left { Absent, Kept, Deleted };
  struct State {
    const char* What;
    Bytes SaveFile;  // empty: none on disk
    bool ReadOnly;
    bool SaveMode;
    Left After;  // after CloseStore
  };
  // KeyCount 2: a closed save file is (2 + 1) div 8 + 4 = 4 bytes with 2000 at offset 1.
  const Bytes closed{0x00, 0xD0, 0x07, 0x55};
  // Without save mode, a writable open and close removes a save file it finds, while a read-only
  // one leaves it. With save mode the file is kept, or made when there was none.
  const State states[] = {
      {"none, without SaveMode", {}, false, false, Left::Absent},
      {"none, with SaveMode", {}, false, true, Left::Kept},
      {"empty, writable", {0x00}, false, false, Left::Deleted},
      {"closed, writable", closed, false, false, Left::Deleted},
      {"empty, read-only", {0x00}, true, false, Left::Kept},
      {"closed, read-only", closed, true, false, Left::Kept},
      {"closed, with SaveMode", closed, false, true, Left::Kept},
  };
  for (const State& s : states) {
    // Drops what the preceding row left, so that a row without a save file really starts without
    // one.
    std::filesystem::remove(env.Path("ALLFILES.DIA"));
    // A file of no bytes cannot be expressed in this table; the rows named "empty" hold a single
    // zero byte.
    if (!s.SaveFile.empty()) testkit::WriteHostFile(env.Path("ALLFILES.DIA"), s.SaveFile);
    StoreHandle store = nullptr;
    OpenStore(store, "ALLFILES", s.ReadOnly, false, s.SaveMode, false);
    ASSERT_TRUE(Outcome.LastOk) << s.What << ": " << Outcome.LastResult;
    EXPECT_EQ(store->SaveMode, s.SaveMode) << s.What;
    // 0xFFFF in the handle field stands for a file that is not open.
    EXPECT_EQ(store->SaveFile.Handle != 0xFFFF, s.SaveMode)
        << s.What << ": open only with SaveMode";
    CloseStore(store);
    ASSERT_TRUE(Outcome.LastOk) << s.What;
    EXPECT_EQ(Exists("ALLFILES.DIA"), s.After == Left::Kept) << s.What;
    if (s.After == Left::Kept) {
      // Save mode makes a one-byte file where none was. Just the sizes are compared below, so the
      // zero byte here stands for its length and not its content.
      Bytes expected = s.SaveFile.empty() ? Bytes(1) : s.SaveFile;
      EXPECT_EQ(File("ALLFILES.DIA").size(), expected.size()) << s.What;
    }
  }
}

TEST_F(StoreOpenTest, ReadOnlyWinsOverSaveMode) {
  StoreHandle store = nullptr;
  // The first flag, which the save-file states above drive from their ReadOnly column, is false
  // here; the store still comes out read-only because of the other flags, and that cancels save
  // mode.
  OpenStore(store, "ALLFILES", false, true, true, true);
  ASSERT_TRUE(Outcome.LastOk);
  EXPECT_TRUE(store->IsReadOnly);
  EXPECT_FALSE(store->SaveMode);
  EXPECT_FALSE(Exists("ALLFILES.DIA"));
  CloseStore(store);
}

TEST_F(StoreOpenTest, KeyDescriptorsComeFromTheKeyHeaders) {
  StoreHandle store = Open();
  ASSERT_EQ(store->KeyCount, 2);
  // Keys count from 1, because entry 0 of the table describes the data file.
  const KeyDescriptor& k1 = *store->KeyTable[1];
  const KeyDescriptor& k2 = *store->KeyTable[2];
  EXPECT_EQ(k1.ColumnOffset, 0);
  // The index interleaves the keys: a row holds one page of each, key 1's 1060 bytes and then key
  // 2's 1556, which gives the row length of 2616.
  EXPECT_EQ(k2.ColumnOffset, 1060);
  EXPECT_EQ(store->RowLength, 2616);
  // Row 3 starts at 3 * 2616 = 7848, and key 2's page lies 1060 bytes into it, at 8908.
  EXPECT_EQ(PagePosition(*store, 2, 3, 1556), 8908);
  EXPECT_EQ(k1.KeyLength, 8);
  EXPECT_EQ(k2.KeyLength, 16);
  EXPECT_EQ(k2.RootPage, 1);
  EXPECT_FALSE(k1.AllowDuplicates);
  EXPECT_TRUE(k2.AllowDuplicates) << "byte 20 = 2 allows duplicates as 1 does";
  EXPECT_EQ(k2.KeyTrailer, 0xA1B2C3D6u);
  EXPECT_EQ(store->LargestPageCount, 3);
  // No walk has begun after an open: the cursor is not valid, its depth is 0, and the first step
  // has to find its place by key.
  EXPECT_TRUE(k1.ResumeByKey);
  EXPECT_FALSE(k1.CursorValid);
  EXPECT_EQ(k1.Depth, 0);
  // For the data file's entry the page length is the length of a record.
  EXPECT_EQ(store->KeyTable[0]->PageLength, RecordLength);
  EXPECT_EQ(StoreRecordLength(store), RecordLength);
  EXPECT_EQ(LiveRecordCount(store), RecordCount);
  CloseStore(store);
}

TEST_F(StoreOpenTest, StoreWithoutKeysNeedsNoIndexFile) {
  std::filesystem::remove(env.Path("ALLFILES.IX"));
  WriteStore(env, StandardLayout(0));
  // The trace starts before the open, so the check below covers the calls of both the open and the
  // close.
  StartDosTrace();
  StoreHandle store = Open();
  CloseStore(store);
  EXPECT_TRUE(Outcome.LastOk);
  for (const auto& e : TakeDosTrace()) EXPECT_EQ(e.Name.find(".IX"), std::string::npos) << e.Name;
  EXPECT_FALSE(Exists("ALLFILES.IX"));
}

TEST(KeyLength, FromPageLength) {
  struct Length {
    int32_t PageLength;
    uint8_t KeyLength;  // 0: refused with Result
    uint16_t Result;
  };
  // The accepted lengths follow 62 * (key length + 9) + 6, for instance 62 * 17 + 6 = 1060 for 8.
  // A length off that pattern gives 10120. One on it whose key length falls outside 1 to 30 gives
  // 10121: 564 would mean 0 and 2486 would mean 31. Adding or subtracting 1 << 28 keeps the low 28
  // bits of 626 and is still refused.
  const Length lengths[] = {
      {626, 1, 0},
      {1060, 8, 0},
      {2424, 30, 0},
      {627, 0, 10120},
      {625, 0, 10120},
      {564, 0, 10121},
      {2486, 0, 10121},
      {6, 0, 10121},
      {0, 0, 10120},
      {-626, 0, 10120},
      {626 + (1 << 28), 0, 10120},
      {626 - (1 << 28), 0, 10120},
      {INT32_MAX, 0, 10120},
      {INT32_MIN, 0, 10120},
  };
  for (const Length& l : lengths) {
    // The result is shared state, so it is cleared before the row's own outcome is read from it.
    ClearResult();
    EXPECT_EQ(KeyLengthFromPageLength(l.PageLength), l.KeyLength) << l.PageLength;
    EXPECT_EQ(Outcome.LastResult, l.Result) << l.PageLength;
  }
}

TEST_F(StoreOpenTest, CloseWritesTheHeadersBackAsRead) {
  const Bytes data = File("ALLFILES.DAT");
  const Bytes index = File("ALLFILES.IX");
  StoreHandle store = Open();
  // A changed key header is written by the close with its trailer as read and byte 21 as 0.
  store->KeyTable[2]->HeaderChanged = true;
  // Setting the count alone would not reach the disk; the changed flag above makes the close write
  // this key's header.
  store->KeyTable[2]->FreeCount = 9;
  CloseStore(store);
  ASSERT_TRUE(Outcome.LastOk);
  EXPECT_TRUE(File("ALLFILES.DAT") == data);
  Bytes expected = index;
  // Key 2's header starts at its column offset, 1060, with the free count at byte 4. Nine fits in
  // the lowest byte, so the count's other bytes stay as they were.
  expected[1060 + 4] = 9;
  expected[1060 + 20] = 1;  // duplicates allowed, written as 1
  expected[1060 + 21] = 0;
  EXPECT_TRUE(File("ALLFILES.IX") == expected);
}

// The close writes the data file's header only when its bytes differ from what the file
// holds, so that a run that changed nothing leaves the file alone; one whose header write
// failed writes it again at the next close whatever the file holds.
TEST_F(StoreOpenTest, CloseWritesTheDataHeaderOnlyWhenItDiffers) {
  const Bytes data = File("ALLFILES.DAT");
  struct Case {
    const char* What;
    int32_t FreeHeadChange;
    bool FailFirstWrite;
    int Writes;
  } const cases[] = {
      {"as read", 0, false, 0},
      {"free chain's head changed", 3, false, 1},
      {"first write failed", 3, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    testkit::WriteHostFile(env.Path("ALLFILES.DAT"), data);
    StoreHandle store = Open();
    // The first row adds 0, which leaves the header equal to the file's and so expects no write.
    store->KeyTable[0]->FreeHead += c.FreeHeadChange;
    const int32_t freeHead = store->KeyTable[0]->FreeHead;
    StartDosTrace();
    if (c.FailFirstWrite) {
      // Cuts the first write (DOS function 0x40) short, so the close fails and the store stays
      // open for the second close.
      ArmDosFault(DosFault{1, 0x40, DosFaultKind::ShortCount, 3});
      CloseStore(store);
      EXPECT_EQ(Outcome.LastResult, 10075);
      // Memory now matches the original header again, so a comparison alone would skip the write.
      // The second write happens because the failed one is remembered.
      store->KeyTable[0]->FreeHead -= c.FreeHeadChange;  // back to what the file held
    }
    CloseStore(store);
    ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
    int writes = 0;
    for (const DosTraceEntry& call : TakeDosTrace()) writes += call.Function == 0x40 ? 1 : 0;
    EXPECT_EQ(writes, c.Writes);
    Bytes expected = data;
    // The chain's head is the first 32-bit number of the header. After the failed write the head
    // was set back, so there the original bytes are expected.
    if (!c.FailFirstWrite) StoreLe32(&expected[0], freeHead);
    EXPECT_TRUE(File("ALLFILES.DAT") == expected);
  }
}

TEST_F(StoreOpenTest, FailedHeaderWriteAtCloseKeepsTheStoreOpen) {
  StoreHandle store = Open();
  store->KeyTable[0]->FreeHead += 1;  // a header that differs from the file's is written
  // A write refused outright gives 10140 at the close, where the short write above gave 10075.
  ArmDosFault(DosFault{1, 0x40, DosFaultKind::DosError, 5});
  CloseStore(store);
  EXPECT_EQ(Outcome.LastResult, 10140);
  ASSERT_NE(store, nullptr);
  EXPECT_TRUE(IsOpenStore(store));
  EXPECT_EQ(LiveRecordCount(store), RecordCount);
  // The fault applies to the first write only, so the same handle closes normally on the second
  // try.
  CloseStore(store);
  EXPECT_TRUE(Outcome.LastOk);
  EXPECT_EQ(OpenDosHandleCount(), 0);
}

TEST_F(StoreOpenTest, ReadOnlyAndSaveModeClosesWriteNothing) {
  const auto before = testkit::SnapshotDirectory(env.Dir());
  for (bool readOnly : {true, false}) {
    // Each pass turns on exactly one of the two modes.
    StoreHandle store = Open(readOnly, !readOnly);
    store->KeyTable[0]->FreeCount = 4;
    store->KeyTable[1]->HeaderChanged = true;
    StartDosTrace();
    CloseStore(store);
    for (const auto& e : TakeDosTrace()) EXPECT_NE(e.Function, 0x40);
    EXPECT_TRUE(Outcome.LastOk);
  }
  // The save-mode pass leaves its save file behind, and the snapshot was taken before there was
  // one.
  std::filesystem::remove(env.Path("ALLFILES.DIA"));
  EXPECT_TRUE(testkit::SnapshotDirectory(env.Dir()) == before);
}

// A store its caller refuses is closed without a byte written: bytes 17 to 19 of the data
// header (the key count's upper bytes, which the open does not read and a close writes back
// as 0) and every changed key header stay as they are on disk; the store is released whole.
TEST_F(StoreOpenTest, AnUnwrittenCloseWritesNothingAndReleasesTheStore) {
  Bytes data = File("ALLFILES.DAT");
  data[17] = 0x11;
  data[18] = 0x22;
  data[19] = 0x33;
  testkit::WriteHostFile(env.Path("ALLFILES.DAT"), data);
  // Taken after the odd bytes are in the file, so that a close which zeroed them would show as a
  // change.
  const Baseline before = Take();
  StoreHandle store = Open();
  store->KeyTable[0]->FreeCount = 4;
  store->KeyTable[1]->HeaderChanged = true;
  StartDosTrace();
  CloseStoreUnwritten(store);
  for (const auto& e : TakeDosTrace()) EXPECT_NE(e.Function, 0x40);
  EXPECT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  EXPECT_EQ(store, nullptr);
  EXPECT_EQ(Engine.OpenStoreList, nullptr);
  ExpectUnchanged(before);
  // The first call set the handle to null; closing it again is refused with 10445 and does not
  // crash.
  CloseStoreUnwritten(store);
  EXPECT_EQ(Outcome.LastResult, 10445);

  // The ordinary close puts the key count back as a 32-bit number.
  store = Open();
  // Nothing was changed in memory, yet this close writes: the header it builds has 0 in bytes 17
  // to 19, which differs from the file.
  CloseStore(store);
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  EXPECT_EQ(File("ALLFILES.DAT")[17], 0);
}

}  // namespace
}  // namespace storetest

namespace storetest {
namespace {

// Builds a save file that still has a data header to replay. It ends in 2000, the number a closed
// save file has at offset 1; with 63 there instead, the replay fails.
Bytes SaveFileWithDataHeader(int32_t allocatedCount, bool damagedAfter) {
  Bytes save{0};
  testkit::PutLe16(save, 1, 1000);
  testkit::PutLe16(save, 3, 0);
  testkit::PutBytes(save, 5, testkit::EncodeDataHeader({0, 0, allocatedCount, RecordLength, 2, 0}));
  testkit::PutLe32(save, 31, -2);
  testkit::PutLe16(save, 35, damagedAfter ? 63 : 2000);
  return save;
}

TEST_F(StoreOpenTest, PendingSaveFileIsReplayedBeforeTheOpenSucceeds) {
  testkit::WriteHostFile(env.Path("ALLFILES.DIA"), SaveFileWithDataHeader(9, false));
  StoreHandle store = Open();
  // The 9 comes from the save file's header, so the replay ran before the open read its counts.
  EXPECT_EQ(LiveRecordCount(store), 9);
  CloseStore(store);
  EXPECT_FALSE(Exists("ALLFILES.DIA"));
  // The allocated count is the header's third 32-bit number, at offset 8; the replayed value has
  // reached the data file itself.
  EXPECT_EQ(File("ALLFILES.DAT")[8], 9);
}

TEST_F(StoreOpenTest, FailedReplayFailsTheOpenAndReleasesEverything) {
  const Bytes save = SaveFileWithDataHeader(9, true);
  testkit::WriteHostFile(env.Path("ALLFILES.DIA"), save);
  // Measured before the open, so that any block the failed open kept would show as a difference.
  const uint32_t heapFree = HeapFreeTotal();
  StoreHandle store = nullptr;
  OpenStore(store, "ALLFILES", false, false, false, false);
  EXPECT_EQ(Outcome.LastResult, 10180);
  EXPECT_EQ(store, nullptr);
  EXPECT_EQ(HeapFreeTotal(), heapFree);
  EXPECT_EQ(OpenDosHandleCount(), 0);
  EXPECT_EQ(Engine.OpenStoreList, nullptr);
  EXPECT_TRUE(File("ALLFILES.DIA") == save) << "kept for the next open to replay";
}

}  // namespace
}  // namespace storetest
