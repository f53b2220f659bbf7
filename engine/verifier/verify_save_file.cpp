// The verifier's look at the save file: its state as the open tells it (empty, closed or
// pending), and for a pending one whether its blocks parse the way the replay reads them.
#include <string>
#include <utility>

#include "engine/engine_state.h"
#include "engine/file/storefile.h"
#include "engine/pagebuffer/pagebuffer.h"
#include "engine/result_meaning.h"
#include "engine/savefile/save_file_format.h"
#include "engine/savefile/savefile.h"
#include "engine/store/store.h"
#include "engine/verifier/verify_context.h"
#include "platform/base/little_endian.h"

namespace offsweep {

namespace {

using std::to_string;

constexpr int32_t HeaderBlockLength = SaveTagLength + SaveHeaderBlockRest;
constexpr int32_t PageImageTrailer = 8;  // the page number and LeftChild after the items

VerifyPlace SavePlace() {
  VerifyPlace place;
  place.File = VerifyFile::Save;
  return place;
}

// The verdict of a block that the replay refuses.
void Refused(SaveFileVerdict& v, int block, int32_t offset, std::string damage) {
  v.Shape = SaveFileShape::Damaged;
  v.DamagedBlock = block;
  v.DamagedAt = offset;
  v.Damage = std::move(damage);
}

// Walks the blocks from offset 1 as the replay reads them, with the replay's own tests of
// each block, to the end block, the file's end or the first block the replay refuses.
// Blocks past a key whose header is unusable cannot be weighed; the store does not open then
// anyway, and the blocks up to there decide.
void ParseBlocks(VerifyContext& c, StoreFile& save, SaveFileVerdict& v) {
  const int32_t size = v.Size;
  ReplayLimits limits;
  limits.SaveFileSize = size;
  for (int k = 1; k <= c.KeysSetUp; ++k) limits.AllocatedAtStart[k] = c.Table[k]->AllocatedCount;
  const int keyCount = c.Store.KeyCount;
  int32_t offset = SaveEmptySize;
  v.Shape = SaveFileShape::CutShort;
  for (int block = 1;; ++block) {
    uint8_t bytes[HeaderBlockLength];
    if (int64_t{offset} + SaveTagLength > size || !ReadStoreFileAt(save, offset, 2, bytes)) return;
    const uint16_t tag = LoadLe16(bytes);
    if (tag == SaveTagEnd) {
      v.Shape = SaveFileShape::Pending;
      return;
    }
    int32_t length = 0;
    if (tag == SaveTagHeader) {
      length = HeaderBlockLength;
      if (int64_t{offset} + length > size || !ReadStoreFileAt(save, offset, length, bytes)) return;
      const uint16_t k = LoadLe16(bytes + SaveTagLength + SaveHeaderEntryAt);
      if (k > keyCount) {
        return Refused(v, block, offset,
                       "a header block of entry " + to_string(k) + ", which the store lacks");
      }
      if (k > c.KeysSetUp) return;
      const uint8_t* header = bytes + SaveTagLength + SaveHeaderImageAt;
      const int32_t link = LoadLe32(bytes + SaveTagLength + SaveHeaderLinkAt);
      if (!HeaderBlockFits(c.Store, k, header, link)) {
        return Refused(v, block, offset,
                       "a header block of entry " + to_string(k) +
                           " that does not fit the store (another layout, or a free slot "
                           "outside its records or pages)");
      }
    } else if (tag >= 1 && tag <= MaxPageItems) {
      if (int64_t{offset} + 4 > size || !ReadStoreFileAt(save, offset, 4, bytes)) return;
      const uint16_t k = LoadLe16(bytes + SaveTagLength);
      if (k < 1 || k > keyCount) {
        return Refused(v, block, offset,
                       "a page image of key " + to_string(k) + ", which the store lacks");
      }
      if (k > c.KeysSetUp) return;
      const int32_t items = tag * (c.Table[k]->KeyLength + 9);
      length = 6 + items + PageImageTrailer;
      if (int64_t{offset} + length > size || !ReadStoreFileAt(save, offset + 6 + items, 4, bytes)) {
        return;
      }
      const int32_t pageNo = LoadLe32(bytes);
      if (!PageImagePlaceFits(c.Store, limits, k, pageNo)) {
        return Refused(v, block, offset,
                       "a page image for page " + to_string(pageNo) + " of key " + to_string(k) +
                           ", past the end of the key's " + to_string(c.Table[k]->AllocatedCount) +
                           " pages");
      }
    } else {
      return Refused(v, block, offset, "tag " + to_string(tag) + ", which is no block");
    }
    offset += length;
    v.WholeBlocks = block;
  }
}

}  // namespace

void VerifySaveFile(VerifyContext& c, StoreFile& save) {
  SaveFileVerdict& v = c.Report->SaveVerdict;
  v = SaveFileVerdict();
  if (!StoreFileSize(save, v.Size)) {
    Found(c, VerifyLevel::Problem, SavePlace(),
          "the save file cannot be read: " + ResultMeaning(Outcome.LastResult));
    return;
  }
  int32_t classifiedSize = 0;
  // A save file whose state cannot be told is weighed as a pending one: no open gets past
  // it without the replay.
  const SaveFileState state = ClassifySaveFile(c.Store, save, false, classifiedSize);
  if (state == SaveFileState::Empty) {
    v.Shape = SaveFileShape::Empty;
  } else if (state == SaveFileState::Closed) {
    v.Shape = SaveFileShape::Closed;
  } else {
    ParseBlocks(c, save, v);
  }
  c.Report->SaveFile = v.Shape;
  // Nothing to replay is worth knowing; anything the replay must still do to the store, or
  // refuses, is a store not yet what its files say.
  const bool nothingToDo =
      v.Shape == SaveFileShape::Empty || v.Shape == SaveFileShape::Closed ||
      ((v.Shape == SaveFileShape::CutShort || v.Shape == SaveFileShape::Pending) &&
       v.WholeBlocks == 0);
  Found(c, nothingToDo ? VerifyLevel::Note : VerifyLevel::Problem, SavePlace(),
        SaveFileVerdictText(v));
}

}  // namespace offsweep
