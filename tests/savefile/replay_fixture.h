// A started engine in a fresh world with the store ALLFILES on disk: a data file of short
// records and an index file of three keys of key lengths 1, 10 and 30, whose page rows are
// filled with a byte pattern so that every byte a replay must leave alone is recognisable.
// Save files are written beside it with the testkit's save-file writer.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/dos/emulated_dos.h"
#include "testkit/savefile_writer.h"
#include "testkit/store_writer.h"
#include "testkit/test_environment.h"

namespace replaytest {

using testkit::Bytes;
using testkit::SavePageImage;

constexpr int32_t RecordLength = 64;
constexpr int RecordCount = 8;
constexpr int KeyCount = 3;
constexpr int KeyLengthOf[KeyCount + 1] = {0, 1, 10, 30};
constexpr int PatternRows = 4;  // rows 1..4 of the index file hold patterned bytes

struct StoreImage {
  testkit::DataFileHeader Data;
  std::vector<testkit::KeyFileHeader> Keys;
  Bytes DataBytes;
  Bytes IndexBytes;
};
StoreImage StandardStore();

int32_t RowLength(const StoreImage& store);
size_t PagePosition(const StoreImage& store, int k, int32_t pageNo);
// What replaying `image` must do to the index file: its packed bytes at the page's place.
void ApplyPageImage(Bytes& index, const StoreImage& store, const SavePageImage& image);
// An image of `itemCount` items of key k with varied RecNo, Child and texts (some shorter
// than the key length, some cut by it).
SavePageImage MakeImage(int k, int32_t pageNo, int itemCount, uint32_t seed);

// Whether a traced call went to the file `name` (as opened, without regard to case).
bool CallOn(const offsweep::DosTraceEntry& entry, const std::string& name);

class ReplayTest : public ::testing::Test {
 protected:
  // Run time and engine started (critical-error hook, exit handler, InitEngine), the store
  // written.
  void SetUp() override;
  void TearDown() override;
  // Builds the page buffer and starts the engine: conventional frames unless overridden.
  virtual void StartPageBuffer();

  void WriteStoreFiles();
  void WriteSave(const Bytes& image);
  // OpenStore(ALLFILES); the caller checks Outcome.LastOk and Outcome.LastResult.
  offsweep::StoreHandle Open(bool readOnly = false, bool saveMode = false);

  Bytes File(const std::string& name) const { return testkit::ReadHostFile(env.Path(name)); }
  bool Exists(const std::string& name) const { return testkit::HostFileExists(env.Path(name)); }

  // After a failed open: the heap as before it, no DOS handle open.
  void ExpectNothingHeld(uint32_t heapFreeBefore) const;
  // Puts a changed page of key 3 (key length 30, so its working and packed layouts are the
  // same) into the head slot of the page buffer by hand, owned by `owner` and Dirty, as a
  // writer of the store would leave it. Returns the frame.
  uint8_t* PutChangedPageInHeadSlot(offsweep::StoreHandle owner, int32_t pageNo, const Bytes& page);
  // Opens the store with `save` as its save file, which must be refused as damaged (10180)
  // with nothing held and no byte of any file changed.
  void ExpectRefusedUntouched(const Bytes& save);

  testkit::TestEnvironment env;
  StoreImage store = StandardStore();
};

}  // namespace replaytest
