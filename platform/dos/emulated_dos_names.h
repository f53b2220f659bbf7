// DOS file names on the host: reading a NUL-terminated name safely, resolving it component by
// component without regard to ASCII case, and the devices that open by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace offsweep {

// The longest name accepted, without its NUL.
constexpr size_t MaxDosNameLength = 127;

// Copies the NUL-terminated name at `name` into `out`, reading at most MaxDosNameLength + 1
// bytes and never past the NUL. Returns false when `name` is null or has no NUL in that span.
bool ReadDosName(const void* name, std::string& out);

struct ResolvedName {
  uint16_t Error = 0;    // DOS error (3 path not found) when the name is unusable
  int HostErrno = 0;     // a host failure met while looking the name up
  std::string HostPath;  // the entry's host path, or where a new file of that name goes
  bool Exists = false;   // an entry of that name is there
};

// Resolves `dosName` against host directory `currentDirectory` (empty: the host's own).
// '\' and '/' separate components; each is matched exactly if possible, else by the first
// case-insensitive match in byte order. A missing last component resolves to its upper-cased
// name with Exists false; a missing directory on the way, a drive prefix, a wildcard or an
// empty component is path not found.
ResolvedName ResolveDosName(std::string_view dosName, std::string_view currentDirectory);

// True when the last component of `dosName`, without extension, names a present device.
bool IsDosDeviceName(std::string_view dosName);

}  // namespace offsweep
