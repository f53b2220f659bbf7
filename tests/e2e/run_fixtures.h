// What several end-to-end tests set up: a store that any sweep changes, and the store's lock
// held as another run of the program holds it.
#pragma once

#include <cstdint>
#include <string>

#include "host_dir.h"

namespace e2e {

// 300 entries in 5 areas, walked to the end of key 2.
void WriteGeneratedStore(const HostDir& host);

// That store with its data file replaced by a bare header of `recordLength` and `keyCount`.
void WriteGeneratedStoreWithDataHeader(const HostDir& host, int32_t recordLength, int32_t keyCount);

// Holds a lock on the store's data file, as a running sweep (LOCK_EX) or dry run (LOCK_SH)
// does, until it is destroyed.
class HeldLock {
 public:
  HeldLock(const std::string& path, int kind);
  ~HeldLock();
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  int fd_;
};

}  // namespace e2e
