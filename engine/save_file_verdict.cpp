/*
 * Puts the state of a save file into a sentence for people, after taking that state from a run of
 * the store verifier. The wording follows the verdict's Shape first, then its count of whole
 * blocks, so one shape can read in two ways. Nothing is kept between calls.
 */
#include "engine/save_file_verdict.h"

#include "engine/result_codes.h"
#include "engine/verifier/verify_store.h"

namespace offsweep {

namespace {

using std::to_string;

std::string Blocks(int count) { return to_string(count) + (count == 1 ? " block" : " blocks"); }

// Every state that a sweep gets past ends the same way: what the read-only readers do until
// a sweep has been run.
constexpr const char* UntilSwept =
    "; until then a dry run, dump and stats refuse the store (check reads it)";

// A save file that the open still replays, but that holds no block to apply.
std::string NothingToReplay(const SaveFileVerdict& v) {
  return to_string(v.Size) + (v.Size == 1 ? " byte" : " bytes") +
         ", no whole block: nothing to replay; a sweep (offsweep without --dry-run) empties the "
         "save file and goes on" +
         UntilSwept;
}

}  // namespace

std::string SaveFileVerdictText(const SaveFileVerdict& v) {
  switch (v.Shape) {
    case SaveFileShape::None:
      return "";
    case SaveFileShape::Empty:
      return "the save file is empty (its header byte alone): nothing to replay";
    case SaveFileShape::Closed:
      return "the save file is closed: nothing to replay";
    case SaveFileShape::Pending:
      // An end block straight after the header byte is Pending with no block to apply: 1 + 2
      // bytes, told as "3 bytes, no whole block".
      if (v.WholeBlocks == 0) return NothingToReplay(v);
      return "an interrupted update of " + Blocks(v.WholeBlocks) +
             " waits to be replayed: a sweep (offsweep without --dry-run) replays it and goes "
             "on" +
             UntilSwept;
    case SaveFileShape::CutShort:
      if (v.WholeBlocks == 0) return NothingToReplay(v);
      return "an interrupted update, cut short after " + Blocks(v.WholeBlocks) +
             ": a sweep (offsweep without --dry-run) applies those, drops the rest and goes "
             "on" +
             UntilSwept;
    // The replay writes blocks back one by one, so those before the refused one have already
    // reached the files. With DamagedBlock 3 and WholeBlocks 2 the text adds "after applying the 2
    // blocks before it"; with WholeBlocks 0 that clause is left out.
    case SaveFileShape::Damaged:
      return "damaged: block " + to_string(v.DamagedBlock) + " (at byte " + to_string(v.DamagedAt) +
             ") is " + v.Damage + "; the replay refuses it (engine error " +
             to_string(ResultReplayFailed) + ")" +
             (v.WholeBlocks > 0 ? " after applying the " + Blocks(v.WholeBlocks) + " before it"
                                : std::string()) +
             ", so no sweep opens the store while the save file is there. Moving the save file "
             "aside lets the store open as its files stand; offsweep-store check then shows "
             "what that leaves";
  }
  // Each case returns, so only a Shape value outside the enumerators gets here.
  return "";
}

SaveFileVerdict JudgeSaveFile(std::string_view baseName) {
  VerifyReport report;
  VerifyStore(baseName, VerifySink(), report);
  return report.SaveVerdict;
}

}  // namespace offsweep
