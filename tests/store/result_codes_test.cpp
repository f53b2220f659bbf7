// One row per result code: each provokes its code through the emulated DOS, the heap's room
// test or a crafted file, and checks Outcome.LastOk/Outcome.LastResult. A failed open must leave
// nothing behind; every row must end with no handle open and the heap as it was.
#include <functional>
#include <new>

#include "engine/engine_state.h"
#include "engine/result_meaning.h"
#include "engine/store/records.h"
#include "platform/dos/emulated_dos.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"
#include "tests/store/store_fixture.h"

using namespace offsweep;

namespace storetest {
namespace {

// Rows that open the store themselves leave both pointers null; for the others both are set before
// Prepare runs.
struct World {
  testkit::TestEnvironment& Env;
  StoreHandle Store = nullptr;
  StoreBlock* Forged = nullptr;  // a well-formed block that the engine never opened
};

// What the row's action works on: it opens the store itself, or acts on a store opened for
// writing or read-only beforehand.
enum class Target { Open, Store, ReadOnlyStore };

// Prepare may be null and is then skipped. It runs once any store the row acts on is open, but
// before the baseline is taken, so a file it deletes or rewrites counts as the starting state. Act
// must end in a failure.
struct CodeCase {
  const char* Name;
  uint16_t Expected;
  Target On;
  std::function<void(World&)> Prepare;
  std::function<void(World&)> Act;
};

// The local handle can be dropped because the rows using this expect the open to fail; a store
// left open would show up in ExpectUnchanged.
void OpenDefault(World&) {
  StoreHandle store = nullptr;
  OpenStore(store, "ALLFILES", false, false, false, false);
}

// The change reaches only the data file's header, so the index keeps its two keys whatever the
// header claims: with KeyCount set to 11 it still holds two.
void RewriteData(World& w, const std::function<void(testkit::DataFileHeader&)>& change) {
  StoreLayout layout = StandardLayout();
  change(layout.Data);
  WriteStore(w.Env, layout);
}

// Keys[1] is key 2. Page lengths start at 564 and grow by 62 for each byte of key length: 8 gives
// 1060 and 16 gives 1556. So 564 means length 0, 2486 means length 31, and 627 falls between 626
// (length 1) and 688 (length 2). The data file stays as SetUp wrote it.
void RewriteKey2PageLength(World& w, int32_t pageLength) {
  StoreLayout layout = StandardLayout();
  layout.Keys[1].PageLength = pageLength;
  testkit::WriteHostFile(w.Env.Path("ALLFILES.IX"), testkit::MakeIndexFile(layout.Keys));
}

// The fault hits the atCall-th call of that one DOS function after arming; calls of other
// functions do not use up the count.
void Fault(uint8_t function, DosFaultKind kind, uint16_t code, uint64_t atCall = 1) {
  ArmDosFault(DosFault{atCall, function, kind, code});
}

Bytes Record() { return Bytes(RecordLength, 0x33); }

// The buffer has exactly the record length, so the size check passes and the prepared fault
// decides the result.
void ReadOne(World& w) {
  Bytes buffer(RecordLength);
  ReadRecord(w.Store, 1, buffer.data(), buffer.size(), false);
}

// Record 2 is an ordinary record; record 0 would be refused with 10130 before the prepared fault
// or the read-only check could show.
void WriteOne(World& w) {
  Bytes record = Record();
  WriteRecord(w.Store, 2, record.data(), record.size(), false);
}

// The heap rows depend on the order in which an open asks for room: 1 is the store block, 2 the
// key table, 3 to 5 the descriptors of the data file and the two keys, 6 the list node. Another
// allocation in the open, or another key in the standard layout, shifts these numbers.
const CodeCase Cases[] = {
    {"PathNotFound", 9900, Target::Open, nullptr,
     [](World&) {
       StoreHandle store = nullptr;
       OpenStore(store, "NODIR\\ALLFILES", false, false, false, false);
     }},
    {"NoHandleForIndex", 9901, Target::Open, [](World&) { SetDosHandleLimit(6); }, OpenDefault},
    {"DataFileMissing", 9903, Target::Open,
     [](World& w) { std::remove(w.Env.Path("ALLFILES.DAT").c_str()); }, OpenDefault},
    {"InvalidHandleOnHeaderRead", 9904, Target::Open,
     [](World&) { Fault(0x3F, DosFaultKind::DosError, 6); }, OpenDefault},
    {"InvalidAccessCode", 9908, Target::Open,
     [](World&) { Fault(0x3D, DosFaultKind::DosError, 12); }, OpenDefault},
    {"IndexMarkedInvalid", 10010, Target::Open,
     [](World& w) { RewriteData(w, [](auto& h) { h.IndexInvalid = 1; }); }, OpenDefault},
    {"IndexFileMissing", 10010, Target::Open,
     [](World& w) { std::remove(w.Env.Path("ALLFILES.IX").c_str()); }, OpenDefault},
    {"NoRoomForKeyTable", 10030, Target::Open, [](World&) { ArmHeapRoomFailure(2); }, OpenDefault},
    {"NoRoomForLastDescriptor", 10030, Target::Open, [](World&) { ArmHeapRoomFailure(5); },
     OpenDefault},
    {"ElevenKeys", 10060, Target::Open,
     [](World& w) { RewriteData(w, [](auto& h) { h.KeyCount = 11; }); }, OpenDefault},
    {"KeyCountByteAbove127", 10060, Target::Open,
     [](World& w) { RewriteData(w, [](auto& h) { h.KeyCount = 0xFF; }); }, OpenDefault},
    {"RecordLengthBelowHeader", 10065, Target::Open,
     [](World& w) { RewriteData(w, [](auto& h) { h.RecordLength = 20; }); }, OpenDefault},
    {"NegativeRecordLength", 10065, Target::Open,
     [](World& w) { RewriteData(w, [](auto& h) { h.RecordLength = -64; }); }, OpenDefault},
    {"DataFileShorterThanHeader", 10070, Target::Open,
     [](World& w) { testkit::WriteHostFile(w.Env.Path("ALLFILES.DAT"), Bytes(10, 0)); },
     OpenDefault},
    {"IndexShorterThanLastHeader", 10070, Target::Open,
     [](World& w) {
       Bytes index = testkit::MakeIndexFile(StandardLayout().Keys);
       // Key 2's header starts at 1060, right after key 1's header page, so the cut leaves key 1's
       // header whole and only 25 bytes of key 2's.
       index.resize(1060 + 25);
       testkit::WriteHostFile(w.Env.Path("ALLFILES.IX"), index);
     },
     OpenDefault},
    {"NoRoomForStoreBlock", 10100, Target::Open, [](World&) { ArmHeapRoomFailure(1); },
     OpenDefault},
    {"NoRoomForListNode", 10100, Target::Open, [](World&) { ArmHeapRoomFailure(6); }, OpenDefault},
    {"DriveNotReadyThroughHook", 10110, Target::Open,
     [](World&) { Fault(0x3F, DosFaultKind::CriticalError, 2); }, OpenDefault},
    {"PageLengthOffGrid", 10120, Target::Open, [](World& w) { RewriteKey2PageLength(w, 627); },
     OpenDefault},
    {"PageLengthWrapsToValid", 10120, Target::Open,
     [](World& w) { RewriteKey2PageLength(w, 626 + (1 << 28)); }, OpenDefault},
    {"KeyLengthZero", 10121, Target::Open, [](World& w) { RewriteKey2PageLength(w, 564); },
     OpenDefault},
    {"KeyLength31", 10121, Target::Open, [](World& w) { RewriteKey2PageLength(w, 2486); },
     OpenDefault},
    {"AccessDeniedOnDataOpen", 10140, Target::Open,
     [](World&) { Fault(0x3D, DosFaultKind::DosError, 5, 2); }, OpenDefault},
    {"PendingSaveFileReadOnly", 10440, Target::Open,
     [](World& w) {
       testkit::WriteHostFile(w.Env.Path("ALLFILES.DIA"), Bytes{0, 0xE8, 0x03, 0, 0, 7});
     },
     [](World&) {
       StoreHandle store = nullptr;
       // Opened read-only, which OpenDefault does not do. The save file was written before the
       // baseline, so the refused open must also leave it in place unchanged.
       OpenStore(store, "ALLFILES", true, false, false, false);
     }},

    {"WriteCutShort", 10075, Target::Store,
     [](World&) { Fault(0x40, DosFaultKind::ShortCount, 3); }, WriteOne},
    {"CloseOfStoreNotOpened", 10080, Target::Store, nullptr,
     [](World& w) {
       // CloseStore takes the handle by reference and can null it, so it gets a copy; the test
       // still needs world.Forged to release the block.
       StoreHandle forged = w.Forged;
       CloseStore(forged);
     }},
    {"DriveNotReadyPendingFromRunTime", 10110, Target::Store,
     [](World&) { SetPendingIOResult(152); }, ReadOne},
    {"WriteRecordZero", 10130, Target::Store, nullptr,
     [](World& w) {
       Bytes record = Record();
       WriteRecord(w.Store, 0, record.data(), record.size(), false);
     }},
    {"BufferShorterThanRecord", 10135, Target::Store, nullptr,
     [](World& w) {
       Bytes buffer(RecordLength - 1);
       ReadRecord(w.Store, 1, buffer.data(), buffer.size(), false);
     }},
    {"ReadDeniedOnWritableStore", 10140, Target::Store,
     [](World&) { Fault(0x3F, DosFaultKind::DosError, 5); }, ReadOne},
    {"CloseOfIndexFails", 10160, Target::Store,
     [](World&) { Fault(0x3E, DosFaultKind::DosError, 6); },
     [](World& w) {
       // Even a failing close must null the handle. The cleanup then skips its own close, yet
       // still expects no DOS handle open and the heap restored.
       CloseStore(w.Store);
       EXPECT_EQ(w.Store, nullptr);
     }},
    {"KeyAboveKeyCount", 10164, Target::Store, nullptr,
     [](World& w) { SetResumeByKey(w.Store, 3, false); }},
    {"ReadDeniedOnReadOnlyStore", 10397, Target::ReadOnlyStore,
     [](World&) { Fault(0x3F, DosFaultKind::DosError, 5); }, ReadOne},
    {"WriteOnReadOnlyStore", 10397, Target::ReadOnlyStore, nullptr, WriteOne},
    {"NilHandle", 10445, Target::Store, nullptr,
     [](World&) {
       Bytes buffer(RecordLength);
       ReadRecord(nullptr, 1, buffer.data(), buffer.size(), false);
     }},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in CodeCase's namespace;
// failures then show the row's name instead of raw bytes.
void PrintTo(const CodeCase& row, std::ostream* out) { *out << row.Name; }

class ResultCodeTest : public StoreTest, public ::testing::WithParamInterface<CodeCase> {};

// Two baselines are taken: one before anything is opened, one after Prepare. Rows that open are
// compared with the second, since a failed open must undo itself; the others are cleaned up here
// and their heap compared with the first.
TEST_P(ResultCodeTest, ProvokesItsCode) {
  const CodeCase& row = GetParam();
  World world{env};
  const Baseline start = Take();
  const bool opens = row.On == Target::Open;
  if (!opens) {
    // A forged block: heap memory of a store block's charge with the signature, that no
    // open put into the open-store list.
    void* memory = HeapGet(StoreBlockCharge, sizeof(StoreBlock));
    world.Forged = new (memory) StoreBlock();
    world.Forged->Signature[0] = StoreSignature1;
    world.Forged->Signature[1] = StoreSignature2;
    // Opened before Prepare, so that an armed fault strikes the row's action and not this open.
    OpenStore(world.Store, "ALLFILES", row.On == Target::ReadOnlyStore, false, false, false);
    ASSERT_TRUE(Outcome.LastOk);
  }
  if (row.Prepare) row.Prepare(world);
  const Baseline before = Take();
  row.Act(world);
  EXPECT_FALSE(Outcome.LastOk);
  EXPECT_EQ(Outcome.LastResult, row.Expected);
  // Every code an operation gives has words of its own for the programs' messages.
  EXPECT_NE(ResultMeaning(Outcome.LastResult).rfind("result ", 0), 0u) << Outcome.LastResult;
  // A fault that the action did not use up would otherwise strike the cleanup below.
  DisarmDosFault();
  DisarmHeapRoomFailure();
  if (opens) {
    ExpectUnchanged(before);
    return;
  }
  if (world.Store != nullptr) {
    CloseStore(world.Store);
    EXPECT_TRUE(Outcome.LastOk) << Outcome.LastResult;
  }
  // The block was built with placement new, so its destructor is called by hand, and it is freed
  // with the same charge it was allocated with.
  world.Forged->~StoreBlock();
  HeapFree(world.Forged, StoreBlockCharge);
  EXPECT_EQ(OpenDosHandleCount(), 0);
  // Files are not compared here, because a write cut short may have altered the data file.
  EXPECT_EQ(HeapFreeTotal(), start.HeapFree);
}

// The row names become part of the test names, so they must be unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Codes, ResultCodeTest, ::testing::ValuesIn(Cases),
                         [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
}  // namespace storetest
