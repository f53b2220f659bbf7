// The four files of a host directory as one fuzz input: a 16-byte header of four 32-bit
// little-endian lengths (ALLFILES.DAT, ALLFILES.IX, ALLFILES.DIA, FILEAREA.DAT; 0xFFFFFFFF for
// a file that is not there), then the files' bytes in that order. A length that reaches past
// the input takes what is left, so every input names some set of files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace fuzz {

using Bytes = std::vector<uint8_t>;

struct HostFiles {
  std::optional<Bytes> Data;      // ALLFILES.DAT
  std::optional<Bytes> Index;     // ALLFILES.IX
  std::optional<Bytes> Save;      // ALLFILES.DIA
  std::optional<Bytes> AreaFile;  // ../FILEAREA.DAT
};

HostFiles SplitHostFiles(const uint8_t* data, size_t size);
Bytes JoinHostFiles(const HostFiles& files);

}  // namespace fuzz
