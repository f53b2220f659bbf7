// What the host says about a file at a path: whether it is there, what kind of entry it is,
// whether this process may read and write it, and its size. Used to tell a person why a file
// could not be opened; looking changes nothing on the host.
#pragma once

#include <cstdint>

namespace offsweep {

struct HostFileFacts {
  bool Exists = false;
  bool Regular = false;             // a regular file (not a directory, device or pipe)
  bool Readable = false;            // this process may open it for reading
  bool ReadOnlyAttribute = false;   // no write permission for its owner: DOS's read-only file
  bool Writable = false;            // this process may open it for writing
  bool ReadOnlyFileSystem = false;  // it lies on a file system mounted read-only
  bool HeldElsewhere = false;       // another program has it open and shares it with nobody
  int64_t Size = 0;
};

}  // namespace offsweep
