/*
 * Records the writes, truncations, removals and flushes that reach the host, then builds the disk
 * states a crash could leave and hands each to a visitor. Between StartDiskRecorder and
 * StopDiskRecorder the recording functions stand in the host-call table and append to
 * Kit.Recorder. ForEachCutState takes that list and the image from before it; except for Killed
 * and Torn, its models use CutBefore to split the operations into durable and pending ones and
 * then choose which pending ones survive. Footprints of the touched blocks limit how much of an
 * image is copied, compared or laid on disk.
 */
#include "testkit/power_cut.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <stdexcept>
#include <utility>

#include "platform/dos/emulated_dos.h"
#include "platform/host/host_calls.h"
#include "testkit/test_environment.h"
#include "testkit/testkit_state.h"

namespace testkit {

namespace fs = std::filesystem;
using offsweep::HostCallTable;
using offsweep::SystemHostCalls;

namespace {

// Both this path and Recorder.Dir are made canonical, so different spellings of a path give one
// name. weakly_canonical accepts a path that no longer exists, which matters because a removal is
// named after the file is gone.
std::string NameOf(const char* path) {
  std::error_code ignored;
  const fs::path full = fs::weakly_canonical(fs::absolute(path), ignored);
  return full.lexically_relative(Kit.Recorder.Dir).string();
}

int RecordingOpen(const char* path, uint32_t flags) {
  const int fd = SystemHostCalls().Open(path, flags);
  // Later writes and flushes carry only the descriptor, so the name has to be kept from here.
  if (fd >= 0) Kit.Recorder.Names[fd] = NameOf(path);
  return fd;
}

int64_t RecordingPwrite(int fd, const void* buffer, size_t count, int64_t position) {
  const int64_t written = SystemHostCalls().Pwrite(fd, buffer, count, position);
  // Only the bytes the host took are recorded, so a short write is replayed as short. They are
  // copied because the caller may reuse its buffer.
  if (written > 0) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    Kit.Recorder.Ops.push_back({DiskOpKind::Write, Kit.Recorder.Names[fd], position,
                                std::vector<uint8_t>(bytes, bytes + written)});
  }
  return written;
}

int RecordingFsync(int fd) {
  const int result = SystemHostCalls().Fsync(fd);
  // A failed flush is left out: it promises nothing, and the operations before it must stay
  // pending.
  if (result == 0) Kit.Recorder.Ops.push_back({DiskOpKind::Flush, Kit.Recorder.Names[fd], 0, {}});
  return result;
}

int RecordingFtruncate(int fd, int64_t length) {
  const int result = SystemHostCalls().Ftruncate(fd, length);
  if (result == 0) {
    Kit.Recorder.Ops.push_back({DiskOpKind::Truncate, Kit.Recorder.Names[fd], length, {}});
  }
  return result;
}

int RecordingUnlink(const char* path) {
  const int result = SystemHostCalls().Unlink(path);
  if (result == 0) Kit.Recorder.Ops.push_back({DiskOpKind::Remove, NameOf(path), 0, {}});
  return result;
}

int RecordingClose(int fd) {
  // The host may give the same number to the next file opened, so the name ends with the
  // descriptor.
  Kit.Recorder.Names.erase(fd);
  return SystemHostCalls().Close(fd);
}

// Reads, read-ahead and the memory question change no disk: they pass straight to the host.
constexpr HostCallTable RecordingCalls = {
    RecordingOpen,
    offsweep::SystemCallTable.Pread,
    RecordingPwrite,
    RecordingFsync,
    RecordingFtruncate,
    RecordingUnlink,
    RecordingClose,
    offsweep::SystemCallTable.Fadvise,
    offsweep::SystemCallTable.CacheRead,
    offsweep::SystemCallTable.MemoryToSpare,
};

// Applies `op` to `image`; a write only in [from, to) of the file.
void Apply(DiskImage& image, const DiskOp& op, int64_t from = 0, int64_t to = INT64_MAX) {
  switch (op.Kind) {
    case DiskOpKind::Write: {
      // The write is clipped to the range: 100 bytes at offset 500 limited to [512, 1024) set
      // bytes 512 to 599, taken from the write's own bytes 12 to 99.
      const int64_t start = std::max(op.Offset, from);
      const int64_t end = std::min<int64_t>(op.Offset + static_cast<int64_t>(op.Bytes.size()), to);
      // Returning before the lookup matters, because indexing the image would create the file.
      if (start >= end) return;
      std::vector<uint8_t>& file = image[op.File];
      // A write past the end fills the gap with zeros, as a POSIX file reads there.
      if (static_cast<int64_t>(file.size()) < end) file.resize(static_cast<size_t>(end), 0);
      std::copy(op.Bytes.begin() + (start - op.Offset), op.Bytes.begin() + (end - op.Offset),
                file.begin() + start);
      return;
    }
    case DiskOpKind::Truncate:
      // For a truncation Offset holds the new length, which may also be longer than the old one;
      // the added bytes are zero.
      image[op.File].resize(static_cast<size_t>(op.Offset), 0);
      return;
    case DiskOpKind::Remove:
      image.erase(op.File);
      return;
    case DiskOpKind::Flush:
      return;
  }
}

// Makes `to` hold the files of `from`, keeping the memory `to` already has: the states of a
// model are built one after another in the same images, so that no state costs fresh pages.
// Both differ from one image only inside `within`, so only its blocks are copied (and whole
// the files that `to` did not have yet).
void CopyImage(DiskImage& to, const DiskImage& from, const DiskFootprint& within) {
  for (auto file = to.begin(); file != to.end();) {
    file = from.count(file->first) == 0 ? to.erase(file) : std::next(file);
  }
  for (const auto& file : from) {
    // Named, not bound: a lambda below uses them.
    const std::string& name = file.first;
    const std::vector<uint8_t>& bytes = file.second;
    const auto [entry, added] = to.try_emplace(name);
    std::vector<uint8_t>& copy = entry->second;
    if (added) {
      copy.assign(bytes.begin(), bytes.end());
      continue;
    }
    // An earlier state may have left the file longer or shorter, so the length is set before the
    // blocks are copied. A truncated file stands in the footprint as a whole and is therefore
    // copied in full.
    copy.resize(bytes.size());
    ForEachBlockWithin(within, name, bytes.size(), false,
                       [&](size_t at, size_t count) { std::memcpy(&copy[at], &bytes[at], count); });
  }
}

// The disk at a cut before operation `cut`: `issued` has every operation before it (only when
// asked for), `durable` those before the last completed flush of their file.
struct CutPoint {
  DiskImage Issued;
  DiskImage Durable;
  std::vector<size_t> Pending;  // the operations since their file's last flush
};

void CutBefore(const DiskImage& start, const std::vector<DiskOp>& ops, const DiskFootprint& within,
               size_t cut, bool withIssued, CutPoint& point) {
  // A flush covers its own file only. With writes to a at 0 and 2, a flush of a at 1, a write to b
  // at 3 and the cut at 4, the entry for a is 2: operation 0 is durable, 2 and 3 are pending.
  std::map<std::string, size_t> lastFlush;  // one past the file's last flush
  for (size_t i = 0; i < cut; ++i) {
    if (ops[i].Kind == DiskOpKind::Flush) lastFlush[ops[i].File] = i + 1;
  }
  if (withIssued) CopyImage(point.Issued, start, within);
  CopyImage(point.Durable, start, within);
  point.Pending.clear();
  for (size_t i = 0; i < cut; ++i) {
    if (withIssued) Apply(point.Issued, ops[i]);
    const auto flushed = lastFlush.find(ops[i].File);
    if (flushed != lastFlush.end() && i < flushed->second) {
      // Operations are applied in their recorded order, so a truncation between two flushed writes
      // has the effect it had on the real disk.
      Apply(point.Durable, ops[i]);
    } else if (ops[i].Kind != DiskOpKind::Flush) {
      point.Pending.push_back(i);
    }
  }
}

// Visits `image` with the bytes [from, to) of `file` set by `change` (which may also lengthen
// the file), then puts the image back as it was: a state that differs from the one in hand in
// a few bytes costs no copy of the whole disk.
void VisitChanged(DiskImage& image, const std::string& file, int64_t from, int64_t to,
                  const std::function<void(std::vector<uint8_t>&)>& change,
                  const std::function<void(const DiskImage&, const std::string&)>& visit,
                  const std::string& what) {
  // Asked before the indexing below, which creates a missing file.
  const bool existed = image.count(file) != 0;
  std::vector<uint8_t>& bytes = image[file];
  const size_t size = bytes.size();
  // Only bytes the file already had need saving; those added by lengthening are cut off again. For
  // a file of 1000 bytes and the range 900 to 1200, bytes 900 to 999 are saved. A change outside
  // the range within the old length would not be undone.
  const size_t first = std::min(static_cast<size_t>(from), size);
  const size_t end = std::min(static_cast<size_t>(to), size);
  const std::vector<uint8_t> saved(bytes.begin() + static_cast<std::ptrdiff_t>(first),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(end));
  change(bytes);
  visit(image, what);
  std::vector<uint8_t>& after = image[file];
  // The length goes back first, so that the saved bytes have their place even if the change
  // shortened the file.
  after.resize(size);
  std::copy(saved.begin(), saved.end(), after.begin() + static_cast<std::ptrdiff_t>(first));
  if (!existed) image.erase(file);
}

// The blocks (file, first byte) the pending writes touch, in order.
std::vector<std::pair<std::string, int64_t>> TouchedBlocks(const std::vector<DiskOp>& ops,
                                                           const std::vector<size_t>& pending,
                                                           int64_t block) {
  // The set merges several writes to one block into one entry. With blocks of 4096, a write of
  // 4000 bytes at 5000 touches the blocks at 4096 and 8192.
  std::set<std::pair<std::string, int64_t>> blocks;
  for (size_t i : pending) {
    const DiskOp& op = ops[i];
    if (op.Kind != DiskOpKind::Write) continue;
    const int64_t end = op.Offset + static_cast<int64_t>(op.Bytes.size());
    for (int64_t b = op.Offset / block * block; b < end; b += block) blocks.insert({op.File, b});
  }
  return {blocks.begin(), blocks.end()};
}

// The cut points worth leaving blocks old at: before each flush, and at the end.
std::vector<size_t> CutsBeforeFlushes(const std::vector<DiskOp>& ops) {
  // A cut at i leaves operation i itself undone. Between two flushes the pending list only grows,
  // so the cut just before a flush includes what earlier cuts since the last one had pending.
  std::vector<size_t> cuts;
  for (size_t i = 0; i < ops.size(); ++i) {
    if (ops[i].Kind == DiskOpKind::Flush) cuts.push_back(i);
  }
  cuts.push_back(ops.size());
  return cuts;
}

// A write is torn only between sectors: inside one, the kernel copies it into the page cache
// in one piece, and the disk writes the sector whole.
constexpr int64_t TornSectorLength = 512;

// A write's piece in one block: the unit that the models of independent writes keep or lose.
struct WriteUnit {
  size_t Op = 0;
  int64_t Block = 0;  // the block's first byte
};

// The units of the pending writes, in the order the writes were made.
std::vector<WriteUnit> PendingUnits(const std::vector<DiskOp>& ops,
                                    const std::vector<size_t>& pending, int64_t block) {
  // Two writes to the same block stay two units here, unlike in TouchedBlocks. The units of one
  // operation lie next to each other, which ApplyKept relies on.
  std::vector<WriteUnit> units;
  for (size_t i : pending) {
    const DiskOp& op = ops[i];
    if (op.Kind != DiskOpKind::Write) continue;
    const int64_t end = op.Offset + static_cast<int64_t>(op.Bytes.size());
    for (int64_t b = op.Offset / block * block; b < end; b += block) units.push_back({i, b});
  }
  return units;
}

// Makes `image` the durable disk with the pending operations of `point` applied in order, each
// write unit only where `kept` says so, and each truncation or removal only where `keepLate`
// says so.
void ApplyKept(const std::vector<DiskOp>& ops, const DiskFootprint& within, const CutPoint& point,
               int64_t block, const std::vector<WriteUnit>& units, const std::vector<bool>& kept,
               const std::function<bool()>& keepLate, DiskImage& image) {
  CopyImage(image, point.Durable, within);
  // Walks through the units in step with the pending operations, so `units` must come from the
  // same pending list and block size. If they differed, the walk would stop at the first mismatch
  // and drop the later writes.
  size_t unit = 0;
  for (size_t i : point.Pending) {
    const DiskOp& op = ops[i];
    if (op.Kind != DiskOpKind::Write) {
      // Asked anew for each truncation or removal, so a random answer decides them one by one.
      if (keepLate()) Apply(image, op);
      continue;
    }
    for (; unit < units.size() && units[unit].Op == i; ++unit) {
      if (kept[unit]) Apply(image, op, units[unit].Block, units[unit].Block + block);
    }
  }
}

// Loses one unit at a time and keeps the rest, later writes to the same block included, so an old
// write can be missing under a newer one. A unit still pending at several cuts is left out once at
// each.
size_t LeaveOutEachWrite(const DiskImage& start, const std::vector<DiskOp>& ops,
                         const DiskFootprint& within, int64_t block,
                         const std::function<void(const DiskImage&, const std::string&)>& visit) {
  size_t states = 0;
  CutPoint point;
  DiskImage image;
  for (size_t cut : CutsBeforeFlushes(ops)) {
    CutBefore(start, ops, within, cut, false, point);
    const std::vector<WriteUnit> units = PendingUnits(ops, point.Pending, block);
    std::vector<bool> kept(units.size(), true);
    for (size_t u = 0; u < units.size(); ++u) {
      kept[u] = false;
      // The image is rebuilt from the durable disk for each unit, so no state carries over the
      // loss tried before it.
      ApplyKept(
          ops, within, point, block, units, kept, [] { return true; }, image);
      visit(image, "cut before operation " + std::to_string(cut) + ", write " +
                       std::to_string(units[u].Op) + " lost in the block at " +
                       std::to_string(units[u].Block));
      // Put back before the next round, so exactly one unit is lost in each state.
      kept[u] = true;
      ++states;
    }
  }
  return states;
}

size_t KeepWritesAtRandom(const DiskImage& start, const std::vector<DiskOp>& ops,
                          const DiskFootprint& within, const CutPlan& plan,
                          const std::function<void(const DiskImage&, const std::string&)>& visit) {
  // The cut, the units and the late operations all draw from this one generator in a fixed order,
  // so a seed repeats its states with the same library. An extra draw would change the states that
  // follow.
  std::mt19937 random(plan.Seed);
  const auto coin = [&random] { return random() % 2 == 0; };
  CutPoint point;
  DiskImage image;
  for (int r = 0; r < plan.RandomStates; ++r) {
    // Both ends are included: 0 is the disk as it started, ops.size() a cut after the last
    // operation.
    const size_t cut = std::uniform_int_distribution<size_t>(0, ops.size())(random);
    CutBefore(start, ops, within, cut, false, point);
    const std::vector<WriteUnit> units = PendingUnits(ops, point.Pending, plan.BlockSize);
    std::vector<bool> kept(units.size());
    for (size_t u = 0; u < units.size(); ++u) kept[u] = coin();
    ApplyKept(ops, within, point, plan.BlockSize, units, kept, coin, image);
    visit(image, "independent writes " + std::to_string(r) + " cut before operation " +
                     std::to_string(cut));
  }
  // A negative count runs no round and must not turn into a huge unsigned number.
  return static_cast<size_t>(std::max(plan.RandomStates, 0));
}

}  // namespace

void ApplyDiskOps(DiskImage& image, const std::vector<DiskOp>& ops) {
  for (const DiskOp& op : ops) Apply(image, op);
}

// Only adds, so one footprint can gather several lists of operations. A truncation or removal
// takes in the whole file, since a list of blocks cannot tell a change of length or existence.
void AddToFootprint(DiskFootprint& footprint, const std::vector<DiskOp>& ops) {
  for (const DiskOp& op : ops) {
    switch (op.Kind) {
      case DiskOpKind::Write: {
        std::set<int64_t>& blocks = footprint.Blocks[op.File];
        const int64_t end = op.Offset + static_cast<int64_t>(op.Bytes.size());
        for (int64_t b = op.Offset / FootprintBlock * FootprintBlock; b < end;
             b += FootprintBlock) {
          blocks.insert(b);
        }
        break;
      }
      case DiskOpKind::Truncate:
      case DiskOpKind::Remove:
        footprint.Whole.insert(op.File);
        break;
      case DiskOpKind::Flush:
        break;
    }
  }
}

// Visits pieces in ascending order, the last one cut to `size`, so a visitor may index up to at +
// count. A file the footprint does not name gets no visit unless `whole` is set.
void ForEachBlockWithin(const DiskFootprint& footprint, const std::string& file, size_t size,
                        bool whole, const std::function<void(size_t at, size_t count)>& visit) {
  const auto block = static_cast<size_t>(FootprintBlock);
  if (whole || footprint.Whole.count(file) != 0) {
    for (size_t at = 0; at < size; at += block) visit(at, std::min(block, size - at));
    return;
  }
  const auto blocks = footprint.Blocks.find(file);
  if (blocks == footprint.Blocks.end()) return;
  for (const int64_t first : blocks->second) {
    const auto at = static_cast<size_t>(first);
    // The set is sorted, so the blocks after the first one past the end lie past it too.
    if (at >= size) break;
    visit(at, std::min(block, size - at));
  }
}

bool SameWithin(const DiskImage& a, const DiskImage& b, const DiskFootprint* within,
                const std::string& skipped) {
  const auto files = [&skipped](const DiskImage& image) {
    // Equal counts, together with finding each file of `a` in `b`, show that both hold the same
    // names; without the count a file found only in `b` would go unnoticed.
    return image.size() - (!skipped.empty() && image.count(skipped) != 0 ? 1 : 0);
  };
  if (files(a) != files(b)) return false;
  for (const auto& file : a) {
    // Named, not bound: a lambda below uses them.
    const std::string& name = file.first;
    const std::vector<uint8_t>& bytes = file.second;
    if (name == skipped) continue;
    const auto other = b.find(name);
    // The lengths are compared first, so the block comparison below stays inside both files.
    if (other == b.end() || other->second.size() != bytes.size()) return false;
    if (within == nullptr) {
      if (other->second != bytes) return false;
      continue;
    }
    bool same = true;
    // Bytes outside the footprint are taken as equal without a look, so it must cover each place
    // where the images may differ.
    ForEachBlockWithin(*within, name, bytes.size(), false, [&](size_t at, size_t count) {
      same = same && std::memcmp(&bytes[at], &other->second[at], count) == 0;
    });
    if (!same) return false;
  }
  return true;
}

// Brings the directory from `onDisk` to `image` and updates `onDisk` along with it, so the next
// call writes only the differences. `onDisk` must match the directory on entry: a block it wrongly
// shows as equal is not written.
void LayDiskImage(const std::string& dir, DiskImage& onDisk, const DiskImage& image,
                  const DiskFootprint* within) {
  for (auto file = onDisk.begin(); file != onDisk.end();) {
    if (image.count(file->first) != 0) {
      ++file;
      continue;
    }
    fs::remove(fs::path(dir) / file->first);
    file = onDisk.erase(file);
  }
  for (const auto& file : image) {
    // Named, not bound: a lambda below uses them.
    const std::string& name = file.first;
    const std::vector<uint8_t>& bytes = file.second;
    const std::string path = (fs::path(dir) / name).string();
    const bool had = onDisk.count(name) != 0;
    std::vector<uint8_t>& old = onDisk[name];
    // The block path below cannot change a file's length, so a new file or one of another size is
    // written whole.
    if (!had || old.size() != bytes.size()) {
      WriteHostFile(path, bytes);
      old.assign(bytes.begin(), bytes.end());
      continue;
    }
    int fd = -1;
    bool failed = false;
    const auto layBlock = [&](size_t at, size_t count) {
      // The file is opened at the first block that differs, so an unchanged file costs no open.
      // After a failure the remaining blocks are passed over.
      if (failed || std::memcmp(&bytes[at], &old[at], count) == 0) return;
      if (fd < 0) fd = offsweep::SystemOpen(path.c_str(), offsweep::HostOpenWrite);
      failed = fd < 0 || offsweep::SystemPwrite(fd, &bytes[at], count, static_cast<int64_t>(at)) !=
                             static_cast<int64_t>(count);
      if (!failed) std::memcpy(&old[at], &bytes[at], count);
    };
    // Without a footprint an empty one is passed and `whole` is true, so each block of the file is
    // compared.
    ForEachBlockWithin(within != nullptr ? *within : DiskFootprint{}, name, bytes.size(),
                       within == nullptr, layBlock);
    if (fd >= 0) offsweep::SystemClose(fd);
    // Thrown only after the descriptor is closed, and outside the visitor, so a failed write does
    // not leave the file open.
    if (failed) throw std::runtime_error("cannot write " + path);
  }
}

void StartDiskRecorder(const std::string& dir) {
  // Clears the operations and names of an earlier recording. Files must be opened after this
  // point: a descriptor opened before it has no name here, and its operations would be recorded
  // under an empty one.
  Kit.Recorder = DiskRecorder{};
  Kit.Recorder.Dir = fs::weakly_canonical(fs::absolute(dir));
  offsweep::SetHostCalls(RecordingCalls);
}

std::vector<DiskOp> StopDiskRecorder() {
  offsweep::ResetHostCalls();
  // The list is moved out, so it is handed over once for each recording.
  return std::move(Kit.Recorder.Ops);
}

// Returns how many states were visited. The image passed to `visit` is changed in place for the
// next state, so a visitor that wants to keep it must copy it.
size_t ForEachCutState(const DiskImage& start, const std::vector<DiskOp>& ops, const CutPlan& plan,
                       const std::function<void(const DiskImage&, const std::string&)>& visit) {
  size_t states = 0;
  const int64_t block = plan.BlockSize;
  DiskFootprint within;  // where every state differs from `start`, if anywhere
  AddToFootprint(within, ops);
  switch (plan.Model) {
    case CutModel::Killed: {
      DiskImage image = start;
      // Three operations give four states, the first being the untouched start. Flushes play no
      // part here: when only the process dies, the kernel still holds what was written.
      for (size_t k = 0; k <= ops.size(); ++k) {
        if (k > 0) Apply(image, ops[k - 1]);
        visit(image, "killed after operation " + std::to_string(k));
        ++states;
      }
      break;
    }
    case CutModel::Torn: {
      DiskImage image = start;
      for (size_t k = 0; k < ops.size(); ++k) {
        const DiskOp& op = ops[k];
        // The index counts all operations, not only writes: with TornEvery 3, operations 0, 3 and
        // 6 are tried if they are writes. TornEvery must not be 0.
        const bool tried = op.Kind == DiskOpKind::Write && k % plan.TornEvery == 0;
        // The first sector boundary inside the write, then every one after it.
        const int64_t into = op.Offset % TornSectorLength;
        // A write of 1100 bytes at 500 is cut after 12, 524 and 1036 bytes, at file positions 512,
        // 1024 and 1536. A write inside one sector gives no state.
        for (size_t j = static_cast<size_t>(into == 0 ? TornSectorLength : TornSectorLength - into);
             tried && j < op.Bytes.size(); j += TornSectorLength) {
          const int64_t end = op.Offset + static_cast<int64_t>(j);
          VisitChanged(
              image, op.File, op.Offset, end,
              [&](std::vector<uint8_t>&) { Apply(image, op, op.Offset, end); }, visit,
              "write " + std::to_string(k) + " cut after byte " + std::to_string(j));
          ++states;
        }
        // Applied whole once its torn states are undone, so the next write is torn on a disk that
        // has all earlier operations.
        Apply(image, op);
      }
      break;
    }
    case CutModel::BlockLeftOld: {
      CutPoint point;
      for (size_t cut : CutsBeforeFlushes(ops)) {
        // Here the issued disk is needed too: it has every operation before the cut, and one block
        // at a time goes back to its durable content.
        CutBefore(start, ops, within, cut, true, point);
        for (const auto& [file, first] : TouchedBlocks(ops, point.Pending, block)) {
          // VisitChanged alters Issued only, so this iterator into Durable stays valid through the
          // visit.
          const auto old = point.Durable.find(file);
          // The lambda gets its own copy of `first`, because C++17 does not let it capture a
          // structured binding by reference.
          const auto leaveOld = [&, first = first](std::vector<uint8_t>& now) {
            for (int64_t i = first; i < first + block && i < static_cast<int64_t>(now.size());
                 ++i) {
              // Where the durable file is missing or too short there is no old content, so the
              // bytes become zero. The file keeps its issued length.
              const bool had =
                  old != point.Durable.end() && i < static_cast<int64_t>(old->second.size());
              now[static_cast<size_t>(i)] = had ? old->second[static_cast<size_t>(i)] : 0;
            }
          };
          VisitChanged(point.Issued, file, first, first + block, leaveOld, visit,
                       "cut before operation " + std::to_string(cut) + ", " + file + " block at " +
                           std::to_string(first) + " left old");
          ++states;
        }
      }
      break;
    }
    case CutModel::RandomMix: {
      std::mt19937 random(plan.Seed);
      CutPoint point;
      for (int r = 0; r < plan.RandomStates; ++r) {
        const size_t cut = std::uniform_int_distribution<size_t>(0, ops.size())(random);
        CutBefore(start, ops, within, cut, false, point);
        // The durable disk is changed in place, which is possible because CutBefore rebuilds it in
        // the next round.
        DiskImage& image = point.Durable;
        // Each block takes the pending writes to it up to a point of its own.
        std::map<std::pair<std::string, int64_t>, size_t> keep;
        for (const auto& touched : TouchedBlocks(ops, point.Pending, block)) {
          size_t writes = 0;
          for (size_t i : point.Pending) {
            const DiskOp& op = ops[i];
            // Counts the writes that overlap the block, with both ranges open at their end, so one
            // that stops exactly at the block's first byte is not counted.
            if (op.Kind == DiskOpKind::Write && op.File == touched.first &&
                op.Offset < touched.second + block &&
                op.Offset + static_cast<int64_t>(op.Bytes.size()) > touched.second) {
              ++writes;
            }
          }
          // With three writes to the block the draw is 0 to 3; 2 keeps the first two and loses the
          // third. So a later write to a block never survives without the earlier ones, unlike in
          // WritesAtRandom.
          keep[touched] = std::uniform_int_distribution<size_t>(0, writes)(random);
        }
        std::map<std::pair<std::string, int64_t>, size_t> seen;
        std::vector<const DiskOp*> lateOps;  // truncations and removals, kept or not
        for (size_t i : point.Pending) {
          const DiskOp& op = ops[i];
          if (op.Kind != DiskOpKind::Write) {
            if (random() % 2 == 0) lateOps.push_back(&op);
            continue;
          }
          const int64_t end = op.Offset + static_cast<int64_t>(op.Bytes.size());
          for (int64_t b = op.Offset / block * block; b < end; b += block) {
            const auto key = std::make_pair(op.File, b);
            // The count of writes already met in this block is compared before it is raised: with
            // 2 to keep, counts 0 and 1 pass and 2 does not. A write over two blocks can thus
            // survive in one and be lost in the other.
            if (seen[key]++ < keep[key]) Apply(image, op, b, b + block);
          }
        }
        // The kept truncations and removals go last, in their own order, so they also act on
        // writes that were made after them.
        for (const DiskOp* op : lateOps) Apply(image, *op);
        visit(image,
              "random mix " + std::to_string(r) + " cut before operation " + std::to_string(cut));
        ++states;
      }
      break;
    }
    case CutModel::WriteLeftOut:
      states = LeaveOutEachWrite(start, ops, within, block, visit);
      break;
    case CutModel::WritesAtRandom:
      states = KeepWritesAtRandom(start, ops, within, plan, visit);
      break;
  }
  return states;
}

}  // namespace testkit
