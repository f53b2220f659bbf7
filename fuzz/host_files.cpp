/*
 * Turns one flat fuzz input into four optional files and back. Splitting reads the lengths from a
 * zero-filled copy of the header, then cuts the files off in turn through one shared position;
 * joining writes all lengths first and then the bytes, in the same order.
 */
#include "fuzz/host_files.h"

#include <algorithm>

#include "platform/base/little_endian.h"

using namespace offsweep;

namespace fuzz {

namespace {

constexpr uint32_t Absent = 0xFFFFFFFF;
constexpr size_t HeaderLength = 16;

// Needs at <= size, or size - at would wrap. With 10 bytes left, a length of 50 takes 10, and the
// next file comes out empty rather than absent.
std::optional<Bytes> TakeFile(uint32_t length, const uint8_t* data, size_t size, size_t& at) {
  if (length == Absent) return std::nullopt;
  size_t taken = std::min<size_t>(length, size - at);
  if (taken == 0) return Bytes{};
  Bytes file(data + at, data + at + taken);
  at += taken;
  return file;
}

void PutLength(Bytes& out, const std::optional<Bytes>& file) {
  uint32_t length = file ? static_cast<uint32_t>(file->size()) : Absent;
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(length >> shift));
}

}  // namespace

HostFiles SplitHostFiles(const uint8_t* data, size_t size) {
  // Lengths missing from a short input stay zero: empty files, not absent ones.
  uint8_t header[HeaderLength] = {};
  std::copy(data, data + std::min(size, HeaderLength), header);
  size_t at = std::min(size, HeaderLength);
  HostFiles files;
  files.Data = TakeFile(LoadLeU32(header), data, size, at);
  files.Index = TakeFile(LoadLeU32(header + 4), data, size, at);
  files.Save = TakeFile(LoadLeU32(header + 8), data, size, at);
  files.AreaFile = TakeFile(LoadLeU32(header + 12), data, size, at);
  return files;
}

Bytes JoinHostFiles(const HostFiles& files) {
  Bytes out;
  for (const auto* file : {&files.Data, &files.Index, &files.Save, &files.AreaFile}) {
    PutLength(out, *file);
  }
  for (const auto* file : {&files.Data, &files.Index, &files.Save, &files.AreaFile}) {
    if (*file) out.insert(out.end(), (*file)->begin(), (*file)->end());
  }
  return out;
}

}  // namespace fuzz
