// Disk states after a power cut, for tests. A recorder on the host-call seam notes every
// write, flush, truncation and removal the emulated DOS makes; the simulator rebuilds from
// them the states a disk can hold after the power fails at some point: the page cache writes
// pages back in any order, so any mix of the writes made since a file's last completed flush
// may have reached it, a write spanning two sectors torn between them, and a layer below may
// even keep a later write and lose an earlier one. A write inside one sector reaches the
// disk whole or not at all. Writes before a completed flush of their file are always on disk.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace testkit {

enum class DiskOpKind : uint8_t { Write, Flush, Truncate, Remove };

struct DiskOp {
  DiskOpKind Kind = DiskOpKind::Write;
  std::string File;            // the name relative to the recorded directory ("ALLFILES.DAT")
  int64_t Offset = 0;          // a write's position, a truncation's length
  std::vector<uint8_t> Bytes;  // a write's bytes
};

// Puts the recording host-call table in place; files are named relative to `dir`.
void StartDiskRecorder(const std::string& dir);
// Puts the POSIX calls back and hands over what was recorded.
std::vector<DiskOp> StopDiskRecorder();

// The files of a directory by name; a file absent from the map does not exist.
using DiskImage = std::map<std::string, std::vector<uint8_t>>;

// Applies `ops` to `image` in order, as the host did.
void ApplyDiskOps(DiskImage& image, const std::vector<DiskOp>& ops);

// Where operations can have made a directory's files differ from what they were: the
// `FootprintBlock`-byte blocks their writes touch, and whole the files they truncate or remove.
constexpr int64_t FootprintBlock = 4096;
struct DiskFootprint {
  std::map<std::string, std::set<int64_t>> Blocks;  // each file's touched blocks' first bytes
  std::set<std::string> Whole;
};

// Adds the blocks and files `ops` touch to `footprint`.
void AddToFootprint(DiskFootprint& footprint, const std::vector<DiskOp>& ops);

// Calls `visit` with the first byte and the length of each block of `file` (of `size` bytes)
// in which two images that differ from one image only inside `footprint` can differ from
// each other: every block of a file the footprint holds whole (or one that `whole` says is
// new), else the footprint's blocks of it.
void ForEachBlockWithin(const DiskFootprint& footprint, const std::string& file, size_t size,
                        bool whole, const std::function<void(size_t at, size_t count)>& visit);

// Whether two images hold the same files, each file the same size, and the same bytes in the
// blocks `within` names (nullptr: everywhere); the images must differ from one image only
// inside `within`. `skipped` names a file left out of the comparison ("" none).
bool SameWithin(const DiskImage& a, const DiskImage& b, const DiskFootprint* within,
                const std::string& skipped = "");

// Writes `image` into `dir` over `onDisk` (what the directory holds, as far as its files of
// `image` and `onDisk` go): only the blocks that differ are written, files `image` lacks are
// removed. `onDisk` becomes `image`. With `within`, the two differ from one image only inside
// it, and only its blocks are compared.
void LayDiskImage(const std::string& dir, DiskImage& onDisk, const DiskImage& image,
                  const DiskFootprint* within = nullptr);

// How the disk may look after the cut.
enum class CutModel : uint8_t {
  Killed,        // the process killed after each operation: all it issued is there
  Torn,          // killed inside a write, at each 512-byte sector boundary it crosses
  BlockLeftOld,  // cut before a flush (or at the end): every write since the last flush of
                 // its file there but for one block of `BlockSize` bytes, each in turn
  RandomMix,     // cut at a random point; each block holds the writes to it up to a random
                 // one of them, truncations and removals there or not (seeded)
  // Each write a unit of its own in each block it touches: a layer below may keep a later
  // write and lose an earlier one, even in one block, until a completed flush of the file.
  WriteLeftOut,    // cut before a flush (or at the end): every write since the last flush of
                   // its file there but for one unit, each in turn
  WritesAtRandom,  // cut at a random point; each unit since its file's last flush kept or
                   // lost on its own, truncations and removals there or not (seeded)
};

struct CutPlan {
  CutModel Model = CutModel::Killed;
  uint32_t BlockSize = 4096;
  int RandomStates = 2000;
  size_t TornEvery = 1;  // Torn: every write (1), or every n-th write, at each boundary
  uint32_t Seed = 1;
};

// Calls `visit` with each disk state of the plan, rebuilt from `start` (the files before the
// recording) and `ops`, and a few words that name it. Returns the number of states.
size_t ForEachCutState(const DiskImage& start, const std::vector<DiskOp>& ops, const CutPlan& plan,
                       const std::function<void(const DiskImage&, const std::string&)>& visit);

}  // namespace testkit
