// The emulated expanded-memory manager's state (ems_manager.h): one plain record with one
// instance (EmsManager), beside the machine's, since the manager lives in the machine beneath
// the program, with its device header and page frame in real memory, its handler on vector
// 67h and its device name known to the emulated DOS. Only ems_manager.cpp uses the fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ems_manager/ems_manager.h"
#include "platform/machine/interrupt_vectors.h"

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
// Constant-initialised, as the machine's record is.
extern EmsManagerState EmsManager;

}  // namespace offsweep
