// The emulated expanded-memory manager's state (ems_manager.h): a field of the machine's
// record (Machine.EmsManager), since the manager is part of the machine beneath the DOS, with
// its device header and page frame in real memory and its handler on vector 67h. Only
// ems_manager.cpp uses the fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ems_manager.h"
#include "platform/interrupt_vectors.h"

namespace offsweep {

constexpr int EmsManagerPhysicalPages = 4;
constexpr size_t EmsManagerHeaderBytes = 18;

// What a physical page shows.
struct EmsMapping {
  bool Mapped = false;
  uint16_t Handle = 0;
  uint16_t Page = 0;
};

using EmsPhysicalMap = std::array<EmsMapping, EmsManagerPhysicalPages>;

struct EmsHandleRecord {
  bool InUse = false;
  // One host buffer per logical page, allocated when the page is first written.
  std::vector<std::unique_ptr<uint8_t[]>> Pages;
  bool HasSavedMap = false;
  EmsPhysicalMap SavedMap;
};

struct EmsArmedFault {
  uint8_t Function = 0;
  uint32_t AtCount = 0;
  uint8_t Status = 0;
};

struct EmsManagerState {
  bool Installed = false;
  EmsManagerSettings Settings;
  uint16_t FreePages = 0;
  std::unique_ptr<uint8_t[]> Frame;     // the 64 KB page frame as real memory shows it
  std::unique_ptr<uint8_t[]> Snapshot;  // each window as it was when last filled
  EmsPhysicalMap Current;
  std::vector<EmsHandleRecord> Handles;  // indexed by handle number; 0 is never handed out
  uint8_t DeviceHeader[EmsManagerHeaderBytes] = {};
  InterruptVector PreviousVector;
  std::array<uint32_t, 256> CallCounts = {};
  std::vector<EmsArmedFault> Faults;
};

}  // namespace offsweep
