// Page-image blocks: the packed page written at its place in the index file through the
// head slot of the page buffer, and the blocks that name no page of the store.
#include <gtest/gtest.h>

#include <climits>

#include "engine/engine_state.h"
#include "engine/pagebuffer/pagebuffer.h"
#include "platform/base/little_endian.h"
#include "tests/savefile/replay_fixture.h"

using namespace offsweep;

namespace replaytest {
namespace {

using testkit::EncodeEndBlock;
using testkit::EncodePageImageBlock;
using testkit::MakeSaveFile;

class PageImageTest : public ReplayTest {};

// Images of every key length, from one item to a full page, several in one file (page 7
// lies past the end of the file, which grows). The index file afterwards is the old one with
// each packed page at its place: the bytes behind a page's items keep what they held.
TEST_F(PageImageTest, ImagesOfEveryKeyLengthLandPacked) {
  const std::vector<SavePageImage> images = {
      MakeImage(1, 1, 1, 1),  MakeImage(1, 2, 62, 2), MakeImage(2, 1, 3, 3),
      MakeImage(2, 4, 62, 4), MakeImage(3, 2, 1, 5),  MakeImage(3, 3, 40, 6),
      MakeImage(2, 7, 5, 7),  MakeImage(1, 1, 2, 8),  // a later image of a page wins
  };
  std::vector<Bytes> blocks;
  Bytes expected = store.IndexBytes;
  for (const SavePageImage& image : images) {
    blocks.push_back(EncodePageImageBlock(image));
    ApplyPageImage(expected, store, image);
  }
  blocks.push_back(EncodeEndBlock());
  WriteSave(MakeSaveFile(blocks));

  PageSlot* head = Engine.RingHead;
  StoreHandle handle = Open();
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  EXPECT_EQ(File("ALLFILES.IX"), expected);
  EXPECT_EQ(File("ALLFILES.DAT"), store.DataBytes);
  // The slot served every image without moving, and no slot keeps a page of the save file.
  EXPECT_EQ(Engine.RingHead, head);
  PageSlot* slot = Engine.RingHead;
  for (uint16_t n = 0; n < Engine.SlotCount; ++n, slot = slot->Next)
    EXPECT_EQ(slot->Owner, nullptr);
  CloseStore(handle);
}

// 62 items of key length 30: a 2432-byte block whose image fills the frame up to byte 2431.
// The frame's back-link behind it still names the slot.
TEST_F(PageImageTest, FullPageOfLongestKeyKeepsFrameBackLink) {
  SavePageImage image = MakeImage(3, 2, 62, 9);
  Bytes block = EncodePageImageBlock(image);
  ASSERT_EQ(block.size(), 2432u);
  WriteSave(MakeSaveFile({block, EncodeEndBlock()}));

  PageSlot* head = Engine.RingHead;
  uint8_t* frame = FrameAddress(head);
  uint32_t backLink = LoadLeU32(frame + FrameBackLinkOffset);
  StoreHandle handle = Open();
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  EXPECT_EQ(LoadLeU32(frame + FrameBackLinkOffset), backLink);
  EXPECT_EQ(FrameSlot(frame), head);
  Bytes expected = store.IndexBytes;
  ApplyPageImage(expected, store, image);
  EXPECT_EQ(File("ALLFILES.IX"), expected);
  CloseStore(handle);
}

// Bytes 4 and 5 of a block are the stale high half of LeftChild; the page gets the LeftChild
// from the end of the block.
TEST_F(PageImageTest, LeftChildComesFromEndOfBlock) {
  SavePageImage image = MakeImage(2, 3, 4, 12);
  image.LeftChild = 0x7A6B5C4D;
  image.Bytes4And5 = 0x1111;
  WriteSave(MakeSaveFile({EncodePageImageBlock(image), EncodeEndBlock()}));
  StoreHandle handle = Open();
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  Bytes index = File("ALLFILES.IX");
  size_t at = PagePosition(store, 2, 3);
  EXPECT_EQ(LoadLe32(&index[at + 2]), 0x7A6B5C4D);
  EXPECT_EQ(LoadLe16(&index[at]), 4);
  CloseStore(handle);
}

// A block that names no key of the store, or a page that is no page (0, negative, or one
// whose place would lie beyond the files' signed 32-bit range and wrap), or a page further
// past the key's pages than the save file has page images for, is a damaged save file: the
// open fails with 10180 and nothing but the save file's header byte is written (the index
// file does not grow).
TEST_F(PageImageTest, BlocksNamingNoPageFailAndWriteNothing) {
  const int32_t row = RowLength(store);
  const int32_t column3 = testkit::ColumnOffsetOf(store.Keys, 3);
  const int32_t firstBeyond = (INT32_MAX - column3 - store.Keys[2].PageLength) / row + 1;
  struct Case {
    const char* What;
    uint16_t KeyNo;
    int32_t PageNo;
  };
  const Case cases[] = {
      {"key 0", 0, 1},
      {"key above KeyCount", KeyCount + 1, 1},
      {"key 0xFFFF", 0xFFFF, 1},
      {"page 0", 3, 0},
      {"page -1", 3, -1},
      {"most negative page", 3, INT32_MIN},
      {"page past the 32-bit range", 3, firstBeyond},
      {"page that wraps to row 0", 3, static_cast<int32_t>(0x100000000LL / row + 1)},
      // Key 3 has 4 pages; this 134-byte save file has room for 2 images of it (53 bytes
      // each at the least), so no writer can have given it more than 6.
      {"page past the pages the save file could add", 3, 7},
      {"page at the top of the range", 3, firstBeyond - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    SavePageImage image = MakeImage(3, c.PageNo, 3, 30);
    image.KeyNo = c.KeyNo;
    ExpectRefusedUntouched(MakeSaveFile({EncodePageImageBlock(image), EncodeEndBlock()}));
    EXPECT_EQ(Engine.RingHead->Owner, nullptr);
  }
}

// New pages up to what the save file has room for are written where they fall, growing the
// index file; a header block before them that claims more pages does not widen that room.
TEST_F(PageImageTest, NewPagesReachOnlyAsFarAsTheSaveFileCouldAdd) {
  SavePageImage image = MakeImage(3, 6, 3, 31);  // 134 bytes of save file: pages 5 and 6
  WriteSave(MakeSaveFile({EncodePageImageBlock(image), EncodeEndBlock()}));
  StoreHandle handle = Open();
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  Bytes expected = store.IndexBytes;
  ApplyPageImage(expected, store, image);
  EXPECT_EQ(File("ALLFILES.IX"), expected);
  CloseStore(handle);

  WriteStoreFiles();
  testkit::KeyFileHeader claims = store.Keys[2];
  claims.AllocatedCount = 1000000;
  const Bytes save =
      MakeSaveFile({testkit::EncodeKeyHeaderBlock(3, claims, testkit::NoFreeLink),
                    EncodePageImageBlock(MakeImage(3, 999999, 3, 32)), EncodeEndBlock()});
  WriteSave(save);
  handle = Open();
  EXPECT_EQ(Outcome.LastResult, ResultReplayFailed);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(File("ALLFILES.IX").size(), store.IndexBytes.size());
  EXPECT_EQ(File("ALLFILES.DIA"), save) << "kept for the next open";
}

}  // namespace
}  // namespace replaytest

namespace replaytest {
namespace {

// The head slot may hold a changed page of another open store: it is written back to that
// store's index file before the slot is used for an image, and the slot gives it up.
TEST_F(PageImageTest, DirtyHeadSlotIsWrittenBackFirst) {
  testkit::WriteHostFile(env.Path("OTHER.DAT"), store.DataBytes);
  testkit::WriteHostFile(env.Path("OTHER.IX"), store.IndexBytes);
  StoreHandle other = nullptr;
  OpenStore(other, "OTHER", false, false, false, false);
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;

  // A page of key 3 (length 30, so the working layout is the packed one) put by hand.
  Bytes changed = testkit::PackIndexPage(30, 9, {{5, 0, "CHANGED"}, {6, 0, "PAGE"}});
  PageSlot* head = Engine.RingHead;
  PutChangedPageInHeadSlot(other, 2, changed);

  SavePageImage image = MakeImage(1, 3, 2, 40);
  WriteSave(MakeSaveFile({EncodePageImageBlock(image), EncodeEndBlock()}));
  StoreHandle handle = Open();
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  EXPECT_EQ(head->Owner, nullptr);
  EXPECT_FALSE(head->Dirty);

  Bytes otherExpected = store.IndexBytes;
  testkit::PutBytes(otherExpected, PagePosition(store, 3, 2),
                    testkit::CutShort(changed, 6 + 2 * 39));
  EXPECT_EQ(File("OTHER.IX"), otherExpected);
  Bytes expected = store.IndexBytes;
  ApplyPageImage(expected, store, image);
  EXPECT_EQ(File("ALLFILES.IX"), expected);
  CloseStore(handle);
  CloseStore(other);
}

}  // namespace
}  // namespace replaytest
