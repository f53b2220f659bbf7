/*
 * Sets up the EMS tests and reads the heap's state back for them. SetUp empties the shared report
 * list and hooks the recorder in; StartHeap then installs a manager and starts the heap, which the
 * run table and block helpers need.
 */
#include "tests/ems/ems_fixture.h"

#include <cstring>

#include "platform/machine/real_memory.h"

using namespace offsweep;

namespace emstest {

std::vector<uint16_t> Reported;

bool RecordReport(uint16_t code) {
  Reported.push_back(code);
  return false;
}

EmsManagerSettings Settings(uint16_t freePages, uint8_t version) {
  EmsManagerSettings settings;
  settings.TotalPages = freePages;
  settings.FreePages = freePages;
  settings.Version = version;
  return settings;
}

std::vector<RunEntry> RunTable() {
  std::vector<uint8_t> bytes(4 * 16384);
  // The table's first 4096 entries lie in the swap handle's page 0, the rest in the table handle's
  // pages 0 to 2.
  ReadEmsPage(HandleEntry(SwapEntry).Handle, 0, bytes.data());
  for (uint16_t page = 0; page < 3; ++page) {
    ReadEmsPage(HandleEntry(TableEntry).Handle, page, bytes.data() + (page + 1u) * 16384);
  }
  std::vector<RunEntry> runs;
  for (size_t i = 0; i < EmsState.RunCount; ++i) {
    const uint8_t* entry = bytes.data() + 4 * i;
    // The third byte holds the count less one, so that a whole page fits: 255 means 256 units.
    runs.push_back(RunEntry{entry[0], entry[1], static_cast<uint16_t>(entry[2] + 1u), entry[3]});
  }
  return runs;
}

uint32_t FreeUnits() {
  uint32_t units = 0;
  for (const RunEntry& run : RunTable()) units += run.Count;
  return units;
}

uint8_t* Mapped(EmsBlockRef ref, size_t length) {
  const FarPointer address = EmsMapBlock(ref);
  if (IsNilPointer(address)) return nullptr;
  return RealAddress(address.Segment, address.Offset, length);
}

void EmsTest::SetUp() {
  Reported.clear();
  EmsState.ReportHook = RecordReport;
}

void EmsTest::StartHeap(uint16_t freePages) {
  InstallEmsManager(Settings(freePages));
  ASSERT_TRUE(EmsHeapStart(0));
}

}  // namespace emstest
