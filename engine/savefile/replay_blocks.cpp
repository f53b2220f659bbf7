// The two kinds of block that a save-file replay writes back: the image of an index page,
// replayed through the head slot of the page buffer, and the image of a file header.
#include <cstdint>
#include <cstring>

#include "engine/data_file_format.h"
#include "engine/engine_state.h"
#include "engine/file/storefile.h"
#include "engine/pagebuffer/pagebuffer.h"
#include "engine/savefile/savefile.h"
#include "engine/store/index_file_format.h"
#include "engine/store/store.h"
#include "platform/base/little_endian.h"

namespace offsweep {

namespace {

// A header image is read with the data header's offsets for the fields both headers share.
static_assert(DataFreeHeadAt == KeyFreeHeadAt && DataFreeCountAt == KeyFreeCountAt &&
              DataAllocatedCountAt == KeyAllocatedCountAt && DataRecordLengthAt == KeyPageLengthAt);

constexpr int64_t LargestPosition = INT32_MAX;
// A page-image block of one item, less its key text: tag, key number, the two bytes of the
// page head, the item's record number, child and length byte, then page number and LeftChild.
constexpr int64_t SmallestPageImage = 2 + 2 + 2 + 9 + 4 + 4;

// Whether `length` bytes from n * stride + offset lie inside the files' signed 32-bit range
// with n a real slot (slot 0 holds the headers). A damaged save file may name any number;
// the file layer's positions would wrap and land on a header or another key's column.
bool SlotInRange(int32_t n, int32_t stride, int32_t offset, int32_t length) {
  if (n < 1) return false;
  int64_t end = int64_t{n} * stride + offset + length;
  return end <= LargestPosition;
}

// Whether page `pageNo` of key k lies at most as far past the key's pages (as they stood
// before the replay) as the save file has room for page images of the key: every new page a
// writer logs takes one, of at least 23 + L bytes (one item). A page further out could only
// come from a damaged file, and would grow the index file to reach it.
bool WithinNewPages(const ReplayLimits& limits, uint16_t k, int keyLength, int32_t pageNo) {
  int64_t smallestImage = SmallestPageImage + keyLength;
  int64_t newPages = limits.SaveFileSize / smallestImage;
  return pageNo <= limits.AllocatedAtStart[k] + newPages;
}

// A block that no sound save file holds: the replay fails with 10180.
bool Damaged() {
  Fail(ResultReplayFailed);
  return false;
}

}  // namespace

// The image of a header may only say what the open store's layout already is: the key
// count sizes the key table and a key's page length fixes its key length, its column and
// the row length, none of which a replay can rebuild. A record length below 21 would make
// the store unopenable. A free-chain link must name a real slot.
bool HeaderBlockFits(const StoreBlock& store, uint16_t k, const uint8_t* header, int32_t link) {
  if (k > store.KeyCount) return false;
  const KeyDescriptor& entry = *store.KeyTable[k];
  int32_t pageLength = LoadLe32(header + DataRecordLengthAt);
  if (k == 0) {
    if (pageLength < MinimumRecordLength) return false;
    if (header[DataKeyCountAt] != static_cast<uint8_t>(store.KeyCount)) return false;
  } else if (pageLength != entry.PageLength) {
    return false;
  }
  if (link == SaveNoFreeLink) return true;
  int32_t slot = LoadLe32(header + DataFreeHeadAt);
  // The slot released must be one the block itself counts as handed out: a damaged block
  // naming a slot far past them would grow the file to reach it.
  if (slot < 1 || slot > LoadLe32(header + DataAllocatedCountAt)) return false;
  if (k == 0) return SlotInRange(slot, entry.PageLength, 0, FreeLinkLength);
  return SlotInRange(slot, store.RowLength, entry.ColumnOffset, FreeLinkLength);
}

bool PageImagePlaceFits(const StoreBlock& store, const ReplayLimits& limits, uint16_t keyNo,
                        int32_t pageNo) {
  const KeyDescriptor& key = *store.KeyTable[keyNo];
  return SlotInRange(pageNo, store.RowLength, key.ColumnOffset, key.PageLength) &&
         WithinNewPages(limits, keyNo, key.KeyLength, pageNo);
}

// Uses the head slot's frame for the image and gives the slot up again, so that no page of
// the save file stays cached and the slot, never touched, serves every image in turn. Item
// count and key length at most 62 and 30 keep the image (read from frame byte 4 on, P + 4
// bytes) clear of the frame's back-link at byte 2432.
bool ReplayPageImageBlock(StoreBlock& store, uint16_t itemCount, const ReplayLimits& limits) {
  if (itemCount < 1 || itemCount > MaxPageItems) return Damaged();
  PageSlot* slot = Engine.RingHead;
  uint8_t* frame = FrameAddressOrFail(slot);
  if (frame == nullptr) return false;
  if (slot->Dirty && !WritePage(frame, true)) return false;
  slot->Owner = nullptr;

  if (!ReadStoreFileExact(store.SaveFile, frame + 2, SavePageKeyNumberLength)) return false;
  uint16_t keyNo = LoadLe16(frame + 2);
  if (keyNo < 1 || keyNo > store.KeyCount) return Damaged();
  slot->KeyNo = keyNo;
  const KeyDescriptor& key = *store.KeyTable[keyNo];
  int keyLength = key.KeyLength;
  if (keyLength < 1 || keyLength > MaxKeyLength) return Damaged();

  StoreLe16(frame, itemCount);
  int32_t packedLength = PackedPageLength(itemCount, keyLength);
  if (4 + packedLength + SavePageNumberLength > FrameBackLinkOffset) return Damaged();
  if (!ReadStoreFileExact(store.SaveFile, frame + 4,
                          static_cast<uint16_t>(packedLength + SavePageNumberLength))) {
    return false;
  }

  int32_t pageNo = LoadLe32(frame + packedLength);
  if (!PageImagePlaceFits(store, limits, keyNo, pageNo)) return Damaged();
  slot->PageNo = pageNo;
  std::memmove(frame + 2, frame + packedLength + 4, 4);

  slot->Owner = &store;
  slot->Logged = false;
  slot->Dirty = false;
  UnpackPage(frame, keyLength);
  const bool written = WritePage(frame, true);
  slot->Owner = nullptr;
  return written;
}

// A link other than -2 is first written into the slot that the header's FreeHead names
// (ReleaseSlot); then the header's fields go into the descriptor and the header is written.
bool ReplayHeaderBlock(StoreBlock& store) {
  uint8_t block[SaveHeaderBlockRest];
  if (!ReadStoreFileExact(store.SaveFile, block, SaveHeaderBlockRest)) return false;
  uint16_t k = LoadLe16(block + SaveHeaderEntryAt);
  const uint8_t* header = block + SaveHeaderImageAt;
  int32_t link = LoadLe32(block + SaveHeaderLinkAt);
  if (!HeaderBlockFits(store, k, header, link)) return Damaged();

  KeyDescriptor& entry = *store.KeyTable[k];
  if (link != SaveNoFreeLink) {
    entry.FreeHead = link;
    if (!ReleaseSlot(store, k, LoadLe32(header + DataFreeHeadAt))) return false;
  }
  entry.FreeHead = LoadLe32(header + DataFreeHeadAt);
  entry.FreeCount = LoadLe32(header + DataFreeCountAt);
  entry.AllocatedCount = LoadLe32(header + DataAllocatedCountAt);
  entry.PageLength = LoadLe32(header + DataRecordLengthAt);
  if (k == 0) {
    store.KeyCount = static_cast<int8_t>(header[DataKeyCountAt]);
  } else {
    entry.RootPage = LoadLe32(header + KeyRootPageAt);
    entry.AllowDuplicates = header[KeyAllowDuplicatesAt] != 0;
    entry.KeyTrailer = LoadLeU32(header + KeyTrailerAt);
  }
  const bool written = WriteHeader(store, k, 0);
  entry.HeaderChanged = false;
  return written;
}

}  // namespace offsweep
