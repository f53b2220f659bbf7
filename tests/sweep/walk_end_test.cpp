// How each end of a walk is told: the summary's "Walk ended" text and the members of the JSON
// summary that name it. Scripts read both, so each end's words are fixed.
#include "sweep/walk_end.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "sweep/summary_json.h"

using namespace offsweep;

namespace {

WalkEnd End(WalkEndKind kind, uint16_t code, int signal, int32_t recNo, std::string name) {
  WalkEnd end;
  end.Kind = kind;
  end.Code = code;
  end.Signal = signal;
  end.RecNo = recNo;
  end.FileName = std::move(name);
  return end;
}

struct EndCase {
  WalkEnd End;
  std::string Described;
  std::string JsonWalk;  // the JSON members from "walk" up to "walked"
};

TEST(WalkEndTest, EachEndHasItsTextAndItsJsonMembers) {
  const EndCase cases[] = {
      {End(WalkEndKind::EndOfKey, 0, 0, 0, ""), "end of key 2", R"("walk":"end_of_key")"},
      {End(WalkEndKind::AreaFellBack, 0, 0, 1234, "OLD\"ONE.ZIP"),
       R"(area fell back after entry "OLD\"ONE.ZIP" (record 1234))",
       R"("walk":"area_fell_back","after_record":1234,"after_name":"OLD\"ONE.ZIP")"},
      {End(WalkEndKind::EngineError, 10070, 0, 0, ""), "engine error 10070",
       R"("walk":"engine_error","engine_error":10070,"meaning":"the file ends early")"},
      {End(WalkEndKind::Interrupted, 0, 15, 0, ""), "interrupted by signal 15 (SIGTERM)",
       R"("walk":"interrupted","signal":15)"},
      {End(WalkEndKind::Interrupted, 0, 1, 0, ""), "interrupted by signal 1 (SIGHUP)",
       R"("walk":"interrupted","signal":1)"},
      {End(WalkEndKind::Interrupted, 0, 2, 0, ""), "interrupted by signal 2",
       R"("walk":"interrupted","signal":2)"},
  };
  WalkTally tally;
  tally.Walked = 7;
  SummaryFacts facts;
  facts.StoreDirectory = "/srv/files";
  facts.Walked = true;
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.Described);
    EXPECT_EQ(DescribeWalkEnd(c.End), c.Described);
    const std::string json = SummaryJsonLine(tally, c.End, facts);
    EXPECT_NE(json.find(R"("dry_run":false,)" + c.JsonWalk + R"(,"walked":7,)"), std::string::npos)
        << json;
  }
  // A run that never began its walk names no end, whatever the record holds.
  facts.Walked = false;
  EXPECT_EQ(SummaryJsonLine(tally, cases[1].End, facts).find("after_record"), std::string::npos);
}

}  // namespace
