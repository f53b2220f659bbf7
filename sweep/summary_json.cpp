/*
 * Builds the JSON object by appending to one string: the store opens it, and each later member
 * goes through Member, which writes its own leading comma. Members that fit only some endings are
 * left out otherwise, so a reader has to test for their presence.
 */
#include "sweep/summary_json.h"

#include "engine/result_meaning.h"
#include "filelist/text_encoding.h"
#include "sweep/sweep_summary.h"

namespace offsweep {

namespace {

const char* WalkWord(const WalkEnd& end) {
  switch (end.Kind) {
    case WalkEndKind::EndOfKey:
      return "end_of_key";
    case WalkEndKind::AreaFellBack:
      return "area_fell_back";
    case WalkEndKind::EngineError:
      return "engine_error";
    case WalkEndKind::Interrupted:
      return "interrupted";
    case WalkEndKind::JournalNotWritten:
      return "journal_not_written";
  }
  // Reached only when Kind holds none of the values listed above.
  return "end_of_key";
}

// `value` goes in as it stands and must already be JSON: "7" for areas gives ,"areas":7, while
// text has to be quoted and escaped beforehand.
std::string Member(const char* name, const std::string& value) {
  return ",\"" + std::string(name) + "\":" + value;
}

std::string Number(int64_t value) { return std::to_string(value); }

}  // namespace

std::string SummaryJsonLine(const WalkTally& tally, const WalkEnd& end, const SummaryFacts& facts) {
  std::string json = "{\"store\":" + JsonHostString(facts.StoreDirectory);
  json += Member("dry_run", facts.DryRun ? "true" : "false");
  // `end` is looked at only when facts.Walked is true, here and in the branches below.
  json += Member("walk", std::string("\"") + (facts.Walked ? WalkWord(end) : "not_started") + "\"");
  if (facts.Walked && end.Kind == WalkEndKind::AreaFellBack) {
    json += Member("after_record", Number(end.RecNo));
    // The name is in the screen's character set and gets decoded; the directory and failure texts
    // are host text, which JsonHostString passes through undecoded.
    json += Member("after_name", JsonString(end.FileName));
  }
  if (facts.Walked && end.Kind == WalkEndKind::EngineError) {
    json += Member("engine_error", Number(end.Code));
    json += Member("meaning", JsonHostString(ResultMeaning(end.Code)));
  }
  if (facts.Walked && end.Kind == WalkEndKind::Interrupted) {
    json += Member("signal", Number(end.Signal));
  }
  json += Member("walked", Number(tally.Walked));
  json += Member("newly_marked", Number(tally.NewlyMarked));
  json += Member("already_marked", Number(tally.AlreadyMarked));
  json += Member("repeats", Number(tally.Repeats));
  json += Member("areas", Number(tally.AreasSeen));
  if (facts.Journal) json += Member("journal_entries", Number(facts.JournalEntries));
  if (!facts.Failure.empty()) json += Member("failure", JsonHostString(facts.Failure));
  json += Member("started", JsonString(facts.Started));
  json += Member("duration_s", DurationText(facts.Seconds));
  json += Member("exit_status", Number(facts.ExitStatus));
  return json + "}";
}

}  // namespace offsweep
