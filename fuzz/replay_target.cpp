// Fuzz target: the save-file replay alone. The input is ALLFILES.DIA beside a fixed small
// store of two keys; the engine opens the store (which replays the save file) and closes it.
// A save file of page images only has a known outcome, worked out here from its bytes: after
// a successful open every image lies at its page's place; after a failed one, the images of
// some first blocks do and nothing else was written.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "ems/ems_heap.h"
#include "engine/data_file_format.h"
#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/savefile/save_file_format.h"
#include "engine/store/index_file_format.h"
#include "fuzz/host_files.h"
#include "fuzz/program_host.h"
#include "platform/base/little_endian.h"
#include "platform/dos/dos_service_table.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"
#include "testkit/filelist.h"
#include "testkit/store_writer.h"

using namespace offsweep;

namespace {

using fuzz::Bytes;

constexpr int KeyLengths[] = {12, 30};  // of the store ALLFILES that the test kit writes

const fuzz::HostFiles& FixedStore() {
  static const fuzz::HostFiles store = [] {
    fuzz::PrepareFuzzProcess();
    testkit::TestEnvironment env;
    testkit::FileListOptions list;
    list.Seed = 11;
    list.EntryCount = 12;
    list.AreaCount = 3;
    testkit::FileListStoreOptions layout;
    layout.ItemsPerPage = 3;
    testkit::WriteFileListStore(env.Dir(), testkit::GenerateFileList(list), layout);
    return fuzz::TakeHostFiles(env);
  }();
  return store;
}

struct PagePlacement {
  size_t Position = 0;
  Bytes Page;
};

// The pages that a save file of page images alone puts into the index file, in order, up to
// its end block or to a block cut short; nullopt when it holds any other block or an image
// that this model cannot place (a key the store lacks, or a place beyond the host's file-size
// limit).
std::optional<std::vector<PagePlacement>> PagesOf(const Bytes& save) {
  std::vector<testkit::KeyFileHeader> keys(2);
  for (int k = 0; k < 2; ++k)
    keys[static_cast<size_t>(k)].PageLength = testkit::PageLengthFor(KeyLengths[k]);
  const int64_t rowLength = testkit::RowLengthOf(keys);
  std::vector<PagePlacement> pages;
  size_t at = 1;
  while (at + 2 <= save.size()) {
    uint16_t tag = LoadLe16(save.data() + at);
    if (tag == SaveTagEnd) return pages;
    if (tag < 1 || tag > MaxPageItems || at + 4 > save.size()) return std::nullopt;
    uint16_t keyNo = LoadLe16(save.data() + at + 2);
    if (keyNo < 1 || keyNo > 2) return std::nullopt;
    size_t packed = static_cast<size_t>(PackedPageLength(tag, KeyLengths[keyNo - 1]));
    if (at + packed + 8 > save.size()) return pages;  // cut short: the replay ends there
    int32_t pageNo = LoadLe32(save.data() + at + packed);
    int64_t position = int64_t{pageNo} * rowLength + testkit::ColumnOffsetOf(keys, keyNo);
    if (pageNo < 1 ||
        position + static_cast<int64_t>(packed) > static_cast<int64_t>(fuzz::HostFileSizeLimit)) {
      return std::nullopt;
    }
    PagePlacement page{static_cast<size_t>(position),
                       Bytes(save.begin() + static_cast<std::ptrdiff_t>(at),
                             save.begin() + static_cast<std::ptrdiff_t>(at + packed))};
    StoreLe16(page.Page.data(), tag);
    std::copy_n(save.begin() + static_cast<std::ptrdiff_t>(at + packed + 4), 4,
                page.Page.begin() + 2);
    pages.push_back(std::move(page));
    at += packed + 8;
  }
  return pages;
}

Bytes WithPages(Bytes index, const std::vector<PagePlacement>& pages, size_t count) {
  for (size_t i = 0; i < count; ++i) testkit::PutBytes(index, pages[i].Position, pages[i].Page);
  return index;
}

bool OpenAndClose() {
  StoreHandle store = nullptr;
  OpenStore(store, "ALLFILES", false, false, false, false);
  if (!Outcome.LastOk) return false;
  CloseStore(store);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::HostFiles before = FixedStore();
  before.Save = size == 0 ? Bytes{} : Bytes(data, data + size);
  testkit::TestEnvironment env;
  fuzz::LayOutHostFiles(env, before);
  StartRunTime();
  SetHeapCapacity(fuzz::RunHeapCapacity);
  InstallDefaultServiceTable();
  StartEmsHeap();
  StartEngine();
  InitEngine(false, 10000, 0);
  const uint64_t budget = fuzz::DosCallBudget(before);
  fuzz::ArmDosCallBudget(budget);
  const bool opened = OpenAndClose();
  fuzz::CheckDosCallBudget(budget);
  const fuzz::HostFiles after = fuzz::TakeHostFiles(env);
  if (!after.Data || !after.Index) fuzz::ReportFinding("the open removed a file of the store");

  if (opened && after.Save) fuzz::ReportFinding("a save file outlived the open that replayed it");
  if (!opened && !after.Save) fuzz::ReportFinding("a failed replay removed its save file");
  if (after.Save) fuzz::CheckLeftSaveFile(*before.Save, *after.Save);
  const auto pages = PagesOf(*before.Save);
  if (!pages) return 0;
  if (opened) {
    if (*after.Index != WithPages(*before.Index, *pages, pages->size())) {
      fuzz::ReportFinding("a replay of page images left another index file than they give");
    }
    if (!std::equal(before.Data->begin() + static_cast<std::ptrdiff_t>(DataHeaderLength),
                    before.Data->end(),
                    after.Data->begin() + static_cast<std::ptrdiff_t>(DataHeaderLength),
                    after.Data->end())) {
      fuzz::ReportFinding("a replay of page images changed a record of the data file");
    }
    if (!OpenAndClose()) fuzz::ReportFinding("the store replayed cleanly does not open again");
    if (fuzz::TakeHostFiles(env).Index != after.Index) {
      fuzz::ReportFinding("an open without a save file changed the index file");
    }
    return 0;
  }
  for (size_t applied = 0; applied <= pages->size(); ++applied) {
    if (*after.Index == WithPages(*before.Index, *pages, applied)) return 0;
  }
  fuzz::ReportFinding("a failed replay left the index file in a state no first blocks give");
}
