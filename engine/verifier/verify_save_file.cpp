// The verifier's look at the save file: its state as the open tells it (empty, closed or
// pending), and for a pending one whether its blocks parse the way the replay reads them.
#include <string>

#include "engine/savefile/save_file_format.h"
#include "engine/engine_state.h"
#include "platform/base/little_endian.h"
#include "engine/pagebuffer/pagebuffer.h"
#include "engine/result_meaning.h"
#include "engine/savefile/savefile.h"
#include "engine/store/store.h"
#include "engine/file/storefile.h"
#include "engine/verifier/verify_context.h"

namespace offsweep {

namespace {

using std::to_string;

constexpr int32_t HeaderBlockLength = 2 + SaveHeaderBlockRest;  // its tag, then the rest
constexpr int32_t PageImageTrailer = 8;  // the page number and LeftChild after the items
constexpr const char* EndsInsideBlock =
    "the file ends inside this block: the replay applies the blocks before it and stops";

VerifyPlace SavePlace(int block = 0, int32_t offset = 0) {
  VerifyPlace place;
  place.File = VerifyFile::Save;
  place.Block = block;
  place.Offset = offset;
  return place;
}

// Walks the blocks from offset 1 to the end block; reports a block that the replay refuses
// and where the file ends early.
void ParseBlocks(VerifyContext& c, StoreFile& save, int32_t size) {
  const int keyCount = c.Report->KeyCount;
  int32_t offset = 1;
  for (int block = 1;; ++block) {
    const VerifyPlace here = SavePlace(block, offset);
    uint8_t head[4];
    if (offset >= size) {
      Found(c, VerifyLevel::Note, here,
            "the file ends without an end block: the replay applies every block before it");
      return;
    }
    if (offset + 2 > size || !ReadStoreFileAt(save, offset, 2, head)) {
      Found(c, VerifyLevel::Note, here, EndsInsideBlock);
      return;
    }
    const uint16_t tag = LoadLe16(head);
    if (tag == SaveTagEnd) return;
    int32_t length = 0;
    if (tag == SaveTagHeader || (tag >= 1 && tag <= MaxPageItems)) {
      if (offset + 4 > size || !ReadStoreFileAt(save, offset, 4, head)) {
        length = size - offset + 1;  // ends inside the block: reported below
      } else {
        const uint16_t k = LoadLe16(head + 2);
        const bool header = tag == SaveTagHeader;
        if ((header && k > keyCount) || (!header && (k < 1 || k > keyCount))) {
          Found(c, VerifyLevel::Problem, here,
                std::string(header ? "a header block of entry " : "a page image of key ") +
                    to_string(k) + ", which the store lacks; the replay fails with " +
                    to_string(ResultReplayFailed));
          return;
        }
        if (!header && k > c.KeysSetUp) {
          Found(c, VerifyLevel::Note, here,
                "the blocks from here on are not parsed: key " + to_string(k) +
                    " has no usable header");
          return;
        }
        length =
            header ? HeaderBlockLength : 6 + tag * (c.Table[k]->KeyLength + 9) + PageImageTrailer;
      }
    } else {
      Found(c, VerifyLevel::Problem, here,
            "tag " + to_string(tag) + " is no block; the replay fails with " +
                to_string(ResultReplayFailed) + " and the store does not open");
      return;
    }
    if (int64_t{offset} + length > size) {
      Found(c, VerifyLevel::Note, here, EndsInsideBlock);
      return;
    }
    offset += length;
  }
}

}  // namespace

void VerifySaveFile(VerifyContext& c, StoreFile& save) {
  int32_t size = 0;
  if (!StoreFileSize(save, size)) {
    Found(c, VerifyLevel::Problem, SavePlace(),
          "the save file cannot be read: " + ResultMeaning(Outcome.LastResult));
    return;
  }
  int32_t classifiedSize = 0;
  // A save file whose state cannot be told is reported as pending: no open gets past it.
  const SaveFileState state = ClassifySaveFile(c.Store, save, false, classifiedSize);
  if (state == SaveFileState::Empty) {
    c.Report->SaveFile = SaveFileShape::Empty;
    Found(c, VerifyLevel::Note, SavePlace(), "the save file is empty: nothing to replay");
    return;
  }
  if (state == SaveFileState::Closed) {
    c.Report->SaveFile = SaveFileShape::Closed;
    Found(c, VerifyLevel::Note, SavePlace(), "the save file is closed: nothing to replay");
    return;
  }
  c.Report->SaveFile = SaveFileShape::Pending;
  Found(c, VerifyLevel::Problem, SavePlace(),
        "the save file is pending (" + to_string(size) +
            " bytes): an update was interrupted, and the store on disk is not yet what it "
            "records; a run of offsweep replays it");
  ParseBlocks(c, save, size);
}

}  // namespace offsweep
