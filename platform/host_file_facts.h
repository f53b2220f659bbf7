// What the host says about a file the program names the DOS way: whether it is there, what
// kind of entry it is, whether this process may read and write it, and its size. Used to
// tell a person why a file could not be opened; looking changes nothing on the host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// `dosName` is looked up as the emulated DOS looks names up (relative to its current
// directory, without regard to case).
HostFileFacts LookAtHostFile(std::string_view dosName);

// Why the host keeps a program from opening the file (for writing as well when
// `forWriting`), in the words every program of the package uses: "no such file", "permission
// denied", a size past the last position a DOS file position reaches, and the like; "" when
// the host stands in the way of nothing.
std::string HostFileRefusal(std::string_view dosName, bool forWriting);
// The part of HostFileRefusal that holds whatever the file's permissions: a file larger than
// a file position reaches, which no program can open as a store's file; "" for any other.
std::string HostFileSizeRefusal(std::string_view dosName);

}  // namespace offsweep
