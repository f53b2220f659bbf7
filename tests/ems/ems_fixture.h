// A fresh world with the emulated expanded-memory manager installed, and helpers that look
// at the EMS heap from outside: its run table as the manager holds it, the codes its report
// hook received, and the bytes behind a block.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ems/ems_heap.h"
#include "ems/ems_heap_state.h"
#include "platform/ems_manager/ems_manager.h"
#include "testkit/test_environment.h"

namespace emstest {

// Codes that the report hook received; the hook answers false, so operations return.
extern std::vector<uint16_t> Reported;
bool RecordReport(uint16_t code);

offsweep::EmsManagerSettings Settings(uint16_t freePages, uint8_t version = 0x40);

// The run-table entries 1 to N as they lie in the swap and table handles' pages.
std::vector<offsweep::RunEntry> RunTable();
// Free units per (handle index, logical page), summed over the run table.
uint32_t FreeUnits();

// Host address of the first byte of a block mapped with EmsMapBlock (nullptr if nil).
uint8_t* Mapped(offsweep::EmsBlockRef ref, size_t length);

class EmsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // Installs a manager with `freePages` free pages and starts the heap with reserve 0.
  void StartHeap(uint16_t freePages = 64);

  testkit::TestEnvironment env;
};

}  // namespace emstest
