// The packed layout of the file against the working layout of the frame, and how many bytes
// a page write transfers.
#include <cstring>

#include "engine/engine_state.h"
#include "engine/pagebuffer/pagebuffer.h"
#include "page_fixture.h"
#include "platform/base/little_endian.h"
#include "platform/dos/emulated_dos.h"

using namespace offsweep;

namespace pagetest {
namespace {

// A frame whose every byte says where it came from, with `count` items.
Bytes NumberedFrame(uint16_t count) {
  Bytes frame(PageFrameSize);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + 3);
  StoreLe16(frame.data(), count);
  return frame;
}

TEST(PagePack, ThreeItemsOfKeyLength10MoveToStride19AndBack) {
  Bytes working = NumberedFrame(3);
  Bytes frame = working;
  PackPage(frame.data(), 10);
  // Head and item 1 stay; item 2 (45-83) goes to 25-43, item 3 (84-122) to 44-62.
  EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + 25, working.begin()));
  EXPECT_TRUE(std::equal(frame.begin() + 25, frame.begin() + 44, working.begin() + 45));
  EXPECT_TRUE(std::equal(frame.begin() + 44, frame.begin() + 63, working.begin() + 84));

  UnpackPage(frame.data(), 10);
  for (int i = 1; i <= 3; ++i) {
    int at = WorkingItemOffset(i);
    EXPECT_TRUE(std::equal(frame.begin() + at, frame.begin() + at + 19, working.begin() + at)) << i;
  }
  EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + 25, working.begin()));
}

TEST(PagePack, FullPagesOfEveryKeyLengthComeBackWhole) {
  for (int length = 1; length <= 30; ++length) {
    Bytes working = NumberedFrame(62);
    Bytes frame = working;
    PackPage(frame.data(), length);
    UnpackPage(frame.data(), length);
    for (int i = 1; i <= 62; ++i) {
      int at = WorkingItemOffset(i);
      ASSERT_TRUE(
          std::equal(frame.begin() + at, frame.begin() + at + length + 9, working.begin() + at))
          << "length " << length << " item " << i;
    }
    // Nothing moves past the packed page or into the back-link.
    EXPECT_TRUE(std::equal(frame.begin() + 2424, frame.end(), working.begin() + 2424));
  }
}

TEST(PagePack, NothingMovesForKeyLength30OrFewerThanTwoItemsOrABadCount) {
  struct {
    uint16_t Count;
    int Length;
  } const cases[] = {{5, 30}, {62, 30}, {0, 10}, {1, 10}, {1, 1}, {63, 10}, {0xFFFF, 1}};
  for (const auto& c : cases) {
    Bytes working = NumberedFrame(c.Count);
    Bytes frame = working;
    PackPage(frame.data(), c.Length);
    EXPECT_EQ(frame, working) << c.Count << "/" << c.Length;
    UnpackPage(frame.data(), c.Length);
    EXPECT_EQ(frame, working) << c.Count << "/" << c.Length;
  }
}

using PageWrite = PageTest;

// The write transfers only the items' bytes: 6 + count * (L + 9).
TEST_F(PageWrite, TransfersOnlyTheBytesTheItemsTake) {
  struct {
    int Length;
    int Items;
    uint32_t Written;
  } const cases[] = {{10, 3, 63}, {30, 3, 6 + 3 * 39}, {30, 62, 2424}, {1, 0, 6}};
  for (const auto& c : cases) {
    StoreHandle store = OpenPagesStore(
        "W" + std::to_string(c.Length) + "_" + std::to_string(c.Items), {{c.Length, 2, c.Items}});
    std::string name = "W" + std::to_string(c.Length) + "_" + std::to_string(c.Items);
    ClearResult();
    uint8_t* frame = FetchPage(store, 2, 1);
    ASSERT_NE(frame, nullptr);
    Bytes working = MeaningfulBytes(frame, c.Length);
    StartDosTrace();
    EXPECT_TRUE(WritePage(frame, false));
    std::vector<DosTraceEntry> trace = TakeDosTrace();
    EXPECT_TRUE(Outcome.LastOk);
    uint32_t written = 0;
    for (const DosTraceEntry& call : trace) {
      if (call.Function == 0x40) written += call.Count;
    }
    EXPECT_EQ(written, c.Written) << c.Length << "/" << c.Items;
    // With LeavePacked false the frame is back in the working layout; the file unchanged,
    // since the page was written as it was read.
    EXPECT_EQ(MeaningfulBytes(frame, c.Length), working);
    EXPECT_EQ(IndexFile(name), testkit::MakeBTreeIndex(Keys.back()));
  }
}

}  // namespace
}  // namespace pagetest
