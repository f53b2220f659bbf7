// The verifier's check of the data file: its header fields against each other and against
// the file's size, and its free chain.
#include <algorithm>
#include <string>

#include "engine/data_file_format.h"
#include "engine/result_meaning.h"
#include "engine/store/store.h"
#include "engine/verifier/free_chain.h"
#include "engine/verifier/verify_context.h"

namespace offsweep {

namespace {

using std::to_string;

void Problem(VerifyContext& c, std::string text, int32_t record = 0) {
  Found(c, VerifyLevel::Problem, DataPlace(record), std::move(text));
}

}  // namespace

// Makes at most one finding per walk. FreeCount is compared only when the chain came to its end,
// because a walk that broke off has counted just part of it. The keys' free chains are reported
// through here too, with a placeOf that names pages.
void ReportFreeChain(VerifyContext& c, const VerifyPlace& header, const FreeChainWalk& walk,
                     int32_t allocated, int32_t freeCount, const char* slot,
                     VerifyPlace (*placeOf)(const VerifyPlace&, int32_t)) {
  // A From of 0 puts the finding at the chain's head, otherwise at the slot that holds the link.
  // With From 5, Link 90 and 40 allocated, slot 5 is reported as linking outside 1..40.
  const VerifyPlace at = walk.From == 0 ? header : placeOf(header, walk.From);
  const std::string link = "free chain link to " + std::string(slot) + " " + to_string(walk.Link);
  switch (walk.End) {
    case FreeChainEnd::Ended:
      if (walk.Length != freeCount) {
        Found(c, VerifyLevel::Problem, header,
              "FreeCount " + to_string(freeCount) + ", but the free chain holds " +
                  to_string(walk.Length));
      }
      return;
    case FreeChainEnd::OutOfRange:
      Found(c, VerifyLevel::Problem, at, link + " lies outside 1.." + to_string(allocated));
      return;
    case FreeChainEnd::PastEnd:
      Found(c, VerifyLevel::Problem, at, link + " lies past the end of the file");
      return;
    case FreeChainEnd::Loops:
      Found(c, VerifyLevel::Problem, at,
            link + " closes a loop (" + to_string(walk.Length) + " passed)");
      return;
    case FreeChainEnd::ReadFailed:
      Found(c, VerifyLevel::Problem, at, link + " cannot be read: " + ResultMeaning(walk.ReadCode));
      return;
  }
}

// Copies the header fields into the report before testing them, so they are there for the caller
// and the later steps even when they are bad. It has to run before the key checks, which take
// KeyCount from the report and look records up in FreeRecords.
void VerifyDataFile(VerifyContext& c, uint8_t indexInvalid) {
  VerifyReport& r = *c.Report;
  KeyDescriptor& entry0 = *c.Table[0];
  r.RecordLength = entry0.PageLength;
  r.AllocatedCount = entry0.AllocatedCount;
  r.FreeCount = entry0.FreeCount;
  // Taken as an unsigned byte, so a value of -1 becomes 255 and fails the MaxKeys test instead of
  // passing as a small number.
  const auto keyCount = static_cast<uint8_t>(c.Store.KeyCount);
  r.KeyCount = keyCount;

  if (entry0.PageLength < MinimumRecordLength) {
    Problem(c, "RecordLength " + to_string(entry0.PageLength) +
                   " is below the 21 bytes of the header (the store does not open)");
  }
  if (keyCount > MaxKeys) {
    Problem(c, "KeyCount " + to_string(keyCount) +
                   " is above 10 (the store does not open; the index is not checked)");
  }
  if (indexInvalid != 0) {
    Problem(c, "IndexInvalid is " + to_string(indexInvalid) +
                   ": the index is marked invalid (the store does not open)");
  }
  if (entry0.AllocatedCount < 0) {
    Problem(c, "AllocatedCount " + to_string(entry0.AllocatedCount) + " is negative");
  }
  // A negative AllocatedCount makes the upper bound 0, so a FreeCount of 0 draws no second
  // finding.
  if (entry0.FreeCount < 0 || entry0.FreeCount > std::max(entry0.AllocatedCount, 0)) {
    Problem(c, "FreeCount " + to_string(entry0.FreeCount) + " lies outside 0..AllocatedCount " +
                   to_string(entry0.AllocatedCount));
  }
  // The steps below divide by PageLength, which a damaged header can leave at 0. On this return
  // RecordsUsable stays false and FreeRecords covers nothing.
  if (entry0.PageLength < MinimumRecordLength) return;

  c.RecordsUsable = true;
  // Slot 0 is not a record: a DataSize of 1050 with a PageLength of 100 gives 10 - 1 = 9, and the
  // 50 bytes left over become the note below. A file shorter than one record would give -1 and is
  // raised to 0.
  c.RecordsPresent = std::max(c.DataSize / entry0.PageLength - 1, 0);
  if (entry0.AllocatedCount > c.RecordsPresent) {
    Problem(c, "AllocatedCount " + to_string(entry0.AllocatedCount) + ", but the file holds only " +
                   to_string(c.RecordsPresent) + " records");
  }
  if (c.DataSize % entry0.PageLength != 0) {
    Found(c, VerifyLevel::Note, DataPlace(),
          "the file ends " + to_string(c.DataSize % entry0.PageLength) +
              " bytes into a record past the last whole one");
  }

  // The set must be sized before the walk fills it, since MarkSlot drops numbers beyond Limit. Its
  // marks stay in the context for the tree walks and their count of live records without an entry.
  ResetSlotBitmap(c.FreeRecords, std::min(entry0.AllocatedCount, c.RecordsPresent));
  FreeChainWalk walk = FollowFreeChain(c.Store.DataFile, entry0.FreeHead, entry0.AllocatedCount,
                                       entry0.PageLength, 0, c.FreeRecords);
  ReportFreeChain(c, DataPlace(), walk, entry0.AllocatedCount, entry0.FreeCount, "record",
                  [](const VerifyPlace&, int32_t n) { return DataPlace(n); });
}

}  // namespace offsweep
