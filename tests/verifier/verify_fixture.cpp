/*
 * Starts the engine for each test, turns key trees into the bytes of store T and writes such bytes
 * back as files, then collects the verifier's findings as printed lines. A test calls Lay, alters
 * the returned bytes, then calls Write and Check in that order, because Lay itself writes to T's
 * paths.
 */
#include "verify_fixture.h"

#include "engine/engine_state.h"
#include "platform/runtime/runtime.h"
#include "tools/check_command.h"

using namespace offsweep;

namespace verifiertest {

testkit::BuiltKey ExampleKey() {
  testkit::BuiltKey key;
  key.KeyLength = 1;
  key.Pages.resize(3);
  key.Pages[0].LeftChild = 2;
  key.Pages[0].Items = {{3, 3, "m"}};
  key.Pages[1].Items = {{1, 0, "b"}, {2, 0, "d"}};
  key.Pages[2].Items = {{4, 0, "p"}, {5, 0, "t"}};
  key.Header.PageLength = testkit::PageLengthFor(1);
  key.Header.RootPage = 1;
  key.Header.AllocatedCount = 3;
  key.Depth = 2;
  return key;
}

void VerifyTest::SetUp() {
  StartRunTime();
  StartEngine();
  InitEngine(false, 10000, 0);
  ASSERT_TRUE(Outcome.LastOk) << Outcome.LastResult;
}

StoreImage VerifyTest::Lay(const std::vector<testkit::BuiltKey>& keys, int32_t records) {
  testkit::WriteBTreeStore(env.Path("T"), keys, 32, records);
  StoreImage image;
  image.Data = testkit::ReadHostFile(env.Path("T.DAT"));
  if (!keys.empty()) image.Index = testkit::ReadHostFile(env.Path("T.IX"));
  return image;
}

void VerifyTest::Write(const StoreImage& image) {
  testkit::WriteHostFile(env.Path("T.DAT"), image.Data);
  // An empty image writes no index or save file, so those left by an earlier case must go first.
  std::remove(env.Path("T.IX").c_str());
  std::remove(env.Path("T.DIA").c_str());
  if (!image.Index.empty()) testkit::WriteHostFile(env.Path("T.IX"), image.Index);
  if (image.Save) testkit::WriteHostFile(env.Path("T.DIA"), *image.Save);
}

std::vector<std::string> VerifyTest::Check() {
  std::vector<std::string> lines;
  VerifyStore(
      "T", [&](const VerifyFinding& finding) { lines.push_back(FindingLine(report, finding)); },
      report);
  return lines;
}

// Items follow the 2-byte count and the 4-byte LeftChild: with key length 1, item 2 starts at 6 +
// 10 = 16.
size_t ItemOffset(int i, int keyLength) {
  return 6 + static_cast<size_t>(i - 1) * static_cast<size_t>(keyLength + 9);
}

}  // namespace verifiertest
