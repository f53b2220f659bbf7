// Reading ahead along a walked key: the host is told of the records the next steps hand out,
// in key order and a window ahead of the walk, while the walk itself (its entries, its
// results, its DOS calls) stays exactly as it is without the hints.
#include "engine/navigation/read_ahead.h"

#include <algorithm>
#include <functional>
#include <map>
#include <numeric>
#include <random>

#include "engine/engine_state.h"
#include "key_fixture.h"
#include "platform/dos/emulated_dos.h"
#include "platform/dos/host_read_ahead.h"
#include "testkit/host_faults.h"
#include "testkit/test_environment.h"

using namespace offsweep;

namespace navtest {
namespace {

constexpr int32_t TestRecordLength = 32;  // the fixture's data file

// A key of `count` entries, five items a page (four levels for 700), whose record numbers are
// shuffled so that neighbours in key order lie apart in the data file, except one run of
// eight that follow each other.
testkit::BuiltKey ShuffledKey(int count) {
  std::vector<int32_t> recNos(static_cast<size_t>(count));
  std::iota(recNos.begin(), recNos.end(), 1);
  std::shuffle(recNos.begin(), recNos.end(), std::mt19937(17));
  for (int i = 0; i < 8; ++i) recNos[static_cast<size_t>(300 + i)] = 5000 + i;
  testkit::BTreeKeyPlan plan;
  plan.KeyLength = 6;
  plan.ItemsPerPage = 5;
  for (int i = 0; i < count; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "%06d", i);
    plan.Entries.push_back({text, recNos[static_cast<size_t>(i)]});
  }
  return testkit::BuildBTree(plan);
}

std::vector<int32_t> RecNosOf(const std::vector<Entry>& entries) {
  std::vector<int32_t> recNos;
  for (const Entry& entry : entries) recNos.push_back(entry.RecNo);
  return recNos;
}

class ReadAhead : public KeyTest {
 protected:
  // Unless a test says otherwise the host has no memory to spare, so that a cold walk tells
  // of its records one window ahead instead of having the files read whole.
  void SetUp() override {
    KeyTest::SetUp();
    testkit::ReportSpareMemory(0);
  }

  // The records told of in `hints` (the data file's), one per record of each hint.
  std::vector<int32_t> HintedRecords(const std::vector<HostHint>& hints) const {
    std::vector<int32_t> recNos;
    for (const HostHint& hint : hints) {
      if (hint.Handle != Store->DataFile.Handle) continue;
      EXPECT_EQ(hint.Position % TestRecordLength, 0);
      EXPECT_EQ(hint.Length % TestRecordLength, 0);
      for (int64_t n = 0; n < hint.Length / TestRecordLength; ++n) {
        recNos.push_back(static_cast<int32_t>(hint.Position / TestRecordLength + n));
      }
    }
    return recNos;
  }

  // A whole walk with the cache answering `answer`: the entries, the DOS trace, the code.
  struct Walk {
    std::vector<Entry> Entries;
    std::vector<DosTraceEntry> Trace;
    uint16_t EndCode = 0;
  };
  Walk WalkWith(HostCacheAnswer answer, uint16_t key = 1) {
    Reopen();
    SetHostCacheAnswer(answer);
    Walk walk;
    StartDosTrace();
    RewindKey(Store, key);
    while (Step(key)) walk.Entries.push_back(Current());
    walk.EndCode = Outcome.LastResult;
    walk.Trace = TakeDosTrace();
    SetHostCacheAnswer(HostCacheAnswer::Ask);
    return walk;
  }
};

void ExpectSameTrace(const std::vector<DosTraceEntry>& a, const std::vector<DosTraceEntry>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].Function, b[i].Function) << "call " << i;
    EXPECT_EQ(a[i].Handle, b[i].Handle) << "call " << i;
    EXPECT_EQ(a[i].Position, b[i].Position) << "call " << i;
    EXPECT_EQ(a[i].Count, b[i].Count) << "call " << i;
    EXPECT_EQ(a[i].Failed, b[i].Failed) << "call " << i;
  }
}

// The data file's hints of `hints` as the records each covers: record number -> the first hint
// that covers it (a record between two near ones may be told of again as an entry later).
std::map<int32_t, size_t> CoveredRecords(const std::vector<HostHint>& hints, uint16_t dataHandle) {
  std::map<int32_t, size_t> covered;
  for (size_t h = 0; h < hints.size(); ++h) {
    if (hints[h].Handle != dataHandle) continue;
    EXPECT_EQ(hints[h].Position % TestRecordLength, 0);
    EXPECT_EQ(hints[h].Length % TestRecordLength, 0);
    for (int64_t n = 0; n < hints[h].Length / TestRecordLength; ++n) {
      const auto recNo = static_cast<int32_t>(hints[h].Position / TestRecordLength + n);
      covered.emplace(recNo, h);
    }
  }
  return covered;
}

// After each step the host has been told of the next entries in key order, at least a window
// less one batch ahead; an entry beyond the window only as a record between two told of in
// the same hint. Every record told of, records near each other in one hint; index hints name
// only pages of the key, each before the walk reads it.
TEST_F(ReadAhead, TellsTheHostOfAWindowOfRecordsAheadInKeyOrder) {
  if (const std::string why = testkit::ReadHintsUnavailableReason(); !why.empty())
    GTEST_SKIP() << why;
  const testkit::BuiltKey built = ShuffledKey(700);
  OpenKeys({built});
  const std::vector<int32_t> order = RecNosOf(WalkAll());
  ASSERT_EQ(order.size(), 700u);

  Reopen();
  SetHostCacheAnswer(HostCacheAnswer::NeverCached);
  RewindKey(Store, 1);
  StartHintTrace();
  std::vector<HostHint> hints;
  const int64_t pageLength = Store->KeyTable[1]->PageLength;
  std::vector<int64_t> pagePositions;
  for (int32_t page = 1; page <= static_cast<int32_t>(built.Pages.size()); ++page) {
    pagePositions.push_back(static_cast<int64_t>(testkit::PageOffsetOf({built}, 1, page)));
  }
  for (size_t step = 1; step <= order.size(); ++step) {
    StartDosTrace();
    ASSERT_TRUE(Step());
    const std::vector<DosTraceEntry> trace = TakeDosTrace();
    for (const HostHint& hint : TakeHintTrace()) hints.push_back(hint);
    StartHintTrace();
    ASSERT_EQ(RecNo, order[step - 1]);
    const std::map<int32_t, size_t> covered = CoveredRecords(hints, Store->DataFile.Handle);
    const size_t ahead = std::min(order.size(), step + ReadAheadEntries - ReadAheadBatch);
    for (size_t i = 1; i < ahead; ++i) {
      ASSERT_TRUE(covered.count(order[i])) << "entry " << i << " at step " << step;
    }
    for (size_t i = std::min(order.size(), step + ReadAheadEntries); i < order.size(); ++i) {
      const auto at = covered.find(order[i]);
      if (at == covered.end()) continue;
      const auto before = covered.find(order[i] - 1), after = covered.find(order[i] + 1);
      EXPECT_TRUE(before != covered.end() && after != covered.end() &&
                  before->second == at->second && after->second == at->second)
          << "entry " << i << " told of at step " << step;
    }
    // A page that the step reads was told of before (the root and the first path aside).
    for (const DosTraceEntry& call : trace) {
      if (call.Function != 0x3F || step == 1) continue;
      const bool hinted = std::any_of(hints.begin(), hints.end(), [&](const HostHint& h) {
        return h.Handle == Store->IndexFile.Handle && h.Position == call.Position;
      });
      EXPECT_TRUE(hinted) << "page at " << call.Position << ", step " << step;
    }
  }
  EXPECT_FALSE(Step());
  EXPECT_EQ(Outcome.LastResult, ResultEndOfKey);
  TakeHintTrace();
  const std::map<int32_t, size_t> covered = CoveredRecords(hints, Store->DataFile.Handle);
  for (size_t i = 1; i < order.size(); ++i) EXPECT_TRUE(covered.count(order[i])) << i;
  size_t dataHints = 0;
  bool runInOne = false;
  for (const HostHint& hint : hints) {
    if (hint.Handle == Store->DataFile.Handle) {
      ++dataHints;
      runInOne = runInOne ||
                 (hint.Position == 5000 * TestRecordLength && hint.Length == 8 * TestRecordLength);
      // A hint spans only records a batch of the walk could hand out, and the few between.
      EXPECT_LE(hint.Length, (NearbyRecordGap + 1) * ReadAheadBatch * TestRecordLength);
    }
    if (hint.Handle == Store->IndexFile.Handle) {
      EXPECT_EQ(hint.Length, pageLength);
      EXPECT_NE(std::find(pagePositions.begin(), pagePositions.end(), hint.Position),
                pagePositions.end())
          << hint.Position;
    }
  }
  EXPECT_TRUE(runInOne);
  // Records near each other were told of together: fewer hints than records.
  EXPECT_LT(dataHints + 20, order.size() - 1);
}

// The hints change nothing the walk does: the same entries, the same end and the same DOS
// calls whether every cache test says cached (nothing is told) or not cached (all is told),
// on a sound key and on damaged ones. The look-ahead reads the damaged pages too, and gives up
// on them without a failure of its own.
TEST_F(ReadAhead, TheWalkIsTheSameWithAndWithoutHintsOnSoundAndDamagedKeys) {
  if (const std::string why = testkit::ReadHintsUnavailableReason(); !why.empty())
    GTEST_SKIP() << why;
  struct Damage {
    const char* Title;
    std::function<void(testkit::BuiltKey&)> Apply;
  };
  const Damage damages[] = {
      {"sound", [](testkit::BuiltKey&) {}},
      {"a link past the end of the file",
       [](testkit::BuiltKey& key) { key.Pages[10].LeftChild = 100000; }},
      {"a link back to the root",
       [](testkit::BuiltKey& key) { key.Pages[40].Items[2].Child = key.Header.RootPage; }},
      {"a page without items", [](testkit::BuiltKey& key) { key.Pages[70].Items.clear(); }},
      {"a negative link", [](testkit::BuiltKey& key) { key.Pages[100].Items[0].Child = -7; }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.Title);
    testkit::BuiltKey key = ShuffledKey(700);
    damage.Apply(key);
    if (Store != nullptr) CloseStore(Store);
    OpenKeys({key});
    ResetDosCallCounts();
    const Walk told = WalkWith(HostCacheAnswer::NeverCached);
    EXPECT_GT(GetDosCallCounts().HostHints, 0u);
    EXPECT_GT(GetDosCallCounts().HostPeeks, 0u);
    const Walk untold = WalkWith(HostCacheAnswer::AlwaysCached);
    EXPECT_EQ(told.Entries, untold.Entries);
    EXPECT_EQ(told.EndCode, untold.EndCode);
    ExpectSameTrace(told.Trace, untold.Trace);
  }
}

// A walk that finds its records in the cache tells nothing and reads nothing for it; one that
// turns to finding them there tells of at most a window more and then stops looking ahead.
TEST_F(ReadAhead, AWalkFromTheCacheTellsNothingAndStopsLookingAhead) {
  OpenKeys({ShuffledKey(700)});
  ResetDosCallCounts();
  WalkWith(HostCacheAnswer::AlwaysCached);
  EXPECT_EQ(GetDosCallCounts().HostHints, 0u);
  EXPECT_EQ(GetDosCallCounts().HostPeeks, 0u);

  Reopen();
  SetHostCacheAnswer(HostCacheAnswer::NeverCached);
  RewindKey(Store, 1);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(Step());
  SetHostCacheAnswer(HostCacheAnswer::AlwaysCached);
  StartHintTrace();
  for (int i = 0; i < ReadAheadEntries; ++i) ASSERT_TRUE(Step());
  EXPECT_LE(HintedRecords(TakeHintTrace()).size(),
            size_t{ReadAheadEntries} * (NearbyRecordGap + 1));
  const uint64_t hints = GetDosCallCounts().HostHints;
  const uint64_t peeks = GetDosCallCounts().HostPeeks;
  while (Step()) {
  }
  EXPECT_EQ(Outcome.LastResult, ResultEndOfKey);
  EXPECT_EQ(GetDosCallCounts().HostHints, hints);
  EXPECT_EQ(GetDosCallCounts().HostPeeks, peeks);
  SetHostCacheAnswer(HostCacheAnswer::Ask);
}

// A cold walk has the host read the store's files whole when they fit in half the memory the
// host has to spare (the index file only when it is larger than the page buffer), once per
// store; otherwise, or when a read is refused, it tells of records as before. A warm walk
// reads nothing, and a refused hint is only a hint the less. Whatever happens, the walk hands
// out the same entries with the same DOS calls.
TEST_F(ReadAhead, ReadsTheFilesWholeOnlyWhenColdAndTheyFit) {
  OpenKeys({ShuffledKey(700)});
  const Walk reference = WalkWith(HostCacheAnswer::AlwaysCached);
  const int64_t dataLength = HostFileLength(Store->DataFile.Handle);
  const int64_t indexLength = HostFileLength(Store->IndexFile.Handle);
  ASSERT_GT(dataLength, 0);
  ASSERT_GT(indexLength, 0);
  const bool indexAboveBuffer = indexLength > int64_t{Engine.SlotCount} * Store->RowLength;
  const uint64_t indexReads = indexAboveBuffer ? 1 : 0;
  const int64_t both = 2 * (dataLength + indexLength);

  enum class Fault { None, DataFileRead, Hint };
  struct Case {
    const char* Title;
    HostCacheAnswer Answer;
    int64_t Spare;
    Fault Fails;
    uint64_t FileReads;
    bool RecordHints;
  };
  const Case cases[] = {
      {"warm", HostCacheAnswer::AlwaysCached, both, Fault::None, 0, false},
      {"cold, both files fit", HostCacheAnswer::NeverCached, both, Fault::None, indexReads + 1,
       false},
      {"cold, the data file fits only without the margin", HostCacheAnswer::NeverCached,
       2 * dataLength - 2 + (indexAboveBuffer ? 2 * indexLength : 0), Fault::None, indexReads,
       true},
      {"cold, no memory to spare", HostCacheAnswer::NeverCached, 0, Fault::None, 0, true},
      {"cold, the host cannot tell", HostCacheAnswer::NeverCached, -1, Fault::None, 0, true},
      {"cold, the data file's read refused", HostCacheAnswer::NeverCached, both,
       Fault::DataFileRead, indexReads + 1, true},
      {"cold, a hint refused", HostCacheAnswer::NeverCached, 0, Fault::Hint, 0, true},
  };
  const std::string noHints = testkit::ReadHintsUnavailableReason();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Title);
    if (c.Fails == Fault::Hint && !noHints.empty()) continue;
    // The data file's read is the read-ahead's last host call of the first step; a pass
    // without a fault finds its number.
    uint64_t dataReadCall = 0;
    if (c.Fails == Fault::DataFileRead) {
      Reopen();
      SetHostCacheAnswer(c.Answer);
      testkit::ReportSpareMemory(c.Spare);
      testkit::ArmHostFault({1, testkit::HostFaultKind::None, 0, testkit::HintMatching::Only});
      RewindKey(Store, 1);
      ASSERT_TRUE(Step());
      dataReadCall = testkit::MatchingHostCalls();
    }
    Reopen();
    SetHostCacheAnswer(c.Answer);
    testkit::ReportSpareMemory(c.Spare);
    if (c.Fails == Fault::DataFileRead) {
      testkit::ArmHostFault(
          {dataReadCall, testkit::HostFaultKind::Errno, EIO, testkit::HintMatching::Only});
    } else if (c.Fails == Fault::Hint) {
      testkit::ArmHostFault({3, testkit::HostFaultKind::Errno, EIO, testkit::HintMatching::Only});
    }
    ResetDosCallCounts();
    StartHintTrace();
    StartDosTrace();
    Walk walk;
    RewindKey(Store, 1);
    // The first window: a cold walk whose files were read tells of no record in it (later the
    // forced answer still says cold, as if the host had let the files go again).
    while (walk.Entries.size() < size_t{ReadAheadEntries} && Step()) {
      walk.Entries.push_back(Current());
    }
    const std::vector<int32_t> hinted = HintedRecords(TakeHintTrace());
    while (Step()) walk.Entries.push_back(Current());
    walk.EndCode = Outcome.LastResult;
    walk.Trace = TakeDosTrace();
    const bool fired = testkit::HostFaultFired();
    const testkit::HostCall firedAt = testkit::FiredHostCall();
    testkit::DisarmHostFault();
    testkit::ReportSpareMemory(0);
    SetHostCacheAnswer(HostCacheAnswer::Ask);

    EXPECT_EQ(walk.Entries, reference.Entries);
    EXPECT_EQ(walk.EndCode, reference.EndCode);
    ExpectSameTrace(walk.Trace, reference.Trace);
    const DosCallCounts counts = GetDosCallCounts();
    EXPECT_EQ(counts.HostFileReads, c.FileReads);
    EXPECT_EQ(!hinted.empty(), c.RecordHints && noHints.empty());
    if (c.Fails != Fault::None) {
      EXPECT_TRUE(fired);
      EXPECT_EQ(firedAt,
                c.Fails == Fault::Hint ? testkit::HostCall::Fadvise : testkit::HostCall::CacheRead);
    }
    // A warm walk tests the cache once a window and does nothing else for it.
    if (c.Answer == HostCacheAnswer::AlwaysCached) {
      EXPECT_EQ(counts.HostHints + counts.HostPeeks, 0u);
    }
  }
  std::string skipped;
  if (!noHints.empty()) skipped += "the refused hint: " + noHints + "; ";
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// A rewind, a resume after the store was opened again, and steps of another key each leave
// the look-ahead out of step; it starts again from the walk's cursor.
TEST_F(ReadAhead, StartsAgainWhereverTheWalkGoes) {
  if (const std::string why = testkit::ReadHintsUnavailableReason(); !why.empty())
    GTEST_SKIP() << why;
  const testkit::BuiltKey built = ShuffledKey(700);
  OpenKeys({built, built});
  const std::vector<int32_t> order = RecNosOf(WalkAll());
  SetHostCacheAnswer(HostCacheAnswer::NeverCached);
  // Told of: a window of entries from `first` on, and an entry before it only as a record
  // between two near ones of the same hint.
  auto hintedFrom = [&](size_t first) {
    const std::map<int32_t, size_t> covered =
        CoveredRecords(TakeHintTrace(), Store->DataFile.Handle);
    for (size_t i = first; i < first + ReadAheadEntries; ++i) {
      if (!covered.count(order[i])) return false;
    }
    for (size_t i = 0; i < first; ++i) {
      const auto at = covered.find(order[i]);
      if (at == covered.end()) continue;
      const auto before = covered.find(order[i] - 1), after = covered.find(order[i] + 1);
      if (before == covered.end() || after == covered.end() || before->second != at->second ||
          after->second != at->second) {
        return false;
      }
    }
    return true;
  };

  Reopen();  // a store just opened is tested at its first step
  RewindKey(Store, 1);
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(Step());
  RewindKey(Store, 1);
  StartHintTrace();
  ASSERT_TRUE(Step());
  EXPECT_TRUE(hintedFrom(1));

  StartHintTrace();
  ASSERT_TRUE(ResumeFrom("000299", order[299]));
  EXPECT_EQ(RecNo, order[300]);
  EXPECT_TRUE(hintedFrom(301));

  // Key 2 takes the look-ahead over; back on key 1 it starts again from key 1's cursor.
  RewindKey(Store, 2);
  StartHintTrace();
  ASSERT_TRUE(Step(2));
  EXPECT_TRUE(hintedFrom(1));
  StartHintTrace();
  ASSERT_TRUE(Step(1));
  EXPECT_EQ(RecNo, order[301]);
  EXPECT_TRUE(hintedFrom(302));
  SetHostCacheAnswer(HostCacheAnswer::Ask);
}

}  // namespace
}  // namespace navtest
